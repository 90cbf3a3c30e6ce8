// For the end-to-end tests that run the built programs: a command line's exit
// status and output, whole files, and scratch paths.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

namespace testsupport {
struct Result {
    int status;
    std::string out;
};

// Runs a shell command line, collecting its standard output (and standard
// error where the command line redirects it); the status is the exit status,
// or 128 plus the signal that ended it.
inline Result run(const std::string& command)
{
    Result r{-1, {}};
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        r.out.append(buffer, n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

inline std::string readFile(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline bool have(const char* program)
{
    return run(std::string("command -v ") + program + " >/dev/null 2>&1").status == 0;
}

// A path in the test's temporary folder, emptied first.
inline std::filesystem::path scratch(const char* name)
{
    std::filesystem::path p = std::filesystem::path(testing::TempDir()) / name;
    std::filesystem::remove_all(p);
    return p;
}
}  // namespace testsupport
