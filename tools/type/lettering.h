// Two-level lettering: a word rendered from an outline font and fitted into a
// small picture of 0s and 1s.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct LetteringStyle {
    std::string fontPath;
    std::string word;
    int width, height;            // the picture
    int inkTop, inkBottom;        // rows the word's ink spans (inclusive)
    double stretch;               // horizontal scale relative to the vertical one
    double tracking;              // extra space between letters, in ems
};

// The word centred horizontally in the picture; values 0 and 1.
std::vector<uint8_t> letterWord(const LetteringStyle& style);

// The group's logo "qrx" (70 x 24) and the production's banner "rain" (304 x 40).
std::vector<uint8_t> makeLogo(const std::string& fontDir);
std::vector<uint8_t> makeBanner(const std::string& fontDir);
