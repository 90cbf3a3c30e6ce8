// Compares two frame-hash listings (the capture's .hashes output) and says
// where they first part.
#pragma once
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

struct HashListing {
    std::string header;
    std::vector<std::string> frames;   // "index order:row hash"
    std::string sound;                 // "sound count hash"
};

inline HashListing parseHashListing(const std::string& text)
{
    HashListing h;
    std::istringstream in(text);
    std::string line;
    std::getline(in, h.header);
    while (std::getline(in, line)) {
        if (line.rfind("sound ", 0) == 0)
            h.sound = line;
        else if (!line.empty())
            h.frames.push_back(line);
    }
    return h;
}

// An empty string when the listings agree; otherwise the first frame that
// differs, with its song position in both, and how many differ in all.
inline std::string compareHashListings(const std::string& expectedText, const std::string& actualText)
{
    const HashListing e = parseHashListing(expectedText), a = parseHashListing(actualText);
    std::ostringstream why;
    if (e.header != a.header)
        why << "header differs: expected \"" << e.header << "\", got \"" << a.header << "\"\n";
    size_t n = std::min(e.frames.size(), a.frames.size());
    size_t first = n, count = 0;
    for (size_t i = 0; i < n; i++)
        if (e.frames[i] != a.frames[i]) {
            if (first == n)
                first = i;
            count++;
        }
    if (first < n) {
        std::istringstream ef(e.frames[first]), af(a.frames[first]);
        std::string ei, ep, eh, ai, ap, ah;
        ef >> ei >> ep >> eh;
        af >> ai >> ap >> ah;
        why << "frame " << first << " is the first to differ: expected song position " << ep << " hash " << eh
            << ", got " << ap << " hash " << ah << " (" << count << " of " << n << " frames differ)\n";
    }
    if (e.frames.size() != a.frames.size())
        why << "expected " << e.frames.size() << " frames, got " << a.frames.size() << "\n";
    if (e.sound != a.sound)
        why << "sound differs: expected \"" << e.sound << "\", got \"" << a.sound << "\"\n";
    return why.str();
}
