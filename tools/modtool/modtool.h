// modtool's parts: the printer (the checker is the music player's own,
// checkModule), and the converter from Extended Modules.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Prints a checked module.
void printModule(const std::vector<uint8_t>& m, bool patterns);

// modtool --from-xm: converts an Extended Module file into a song module and
// prints what was dropped or approximated. Returns the exit status.
int convertXmFile(const char* xmPath, const char* outPath);
// The conversion itself: the module, and one line for each kind of thing
// dropped or approximated (with how often). False with a reason for a file
// that is not a well-formed XM.
bool convertXm(const std::vector<uint8_t>& xm, std::vector<uint8_t>& module, std::vector<std::string>& notes,
               std::string& error);
