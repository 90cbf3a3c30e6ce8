// modtool's parts: the checker that makes a module file safe to follow,
// and the printer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Checks everything the player and the printer follow: the header's counts,
// every offset and length against the file's size, instrument records and
// envelopes, and each pattern of the order list decoded to its end. Returns
// an empty string for a module that can be played, else what is wrong.
std::string checkModule(const std::vector<uint8_t>& m);

// Prints a checked module.
void printModule(const std::vector<uint8_t>& m, bool patterns);
