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
