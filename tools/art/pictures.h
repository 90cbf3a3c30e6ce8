// The six small pictures the show blows up four times.
#pragma once
#include <cstdint>
#include <vector>

constexpr int PictureW = 80, PictureH = 50, PictureTotal = 6;
constexpr int PictureMaxLevel = 15;

// 6 x 80 x 50 bytes, values 0 to 15, in show order:
// 0 an eye, 1 a rainy street at night, 2 rain rings on a pond,
// 3 raindrops on a window over city lights, 4 a figure with an umbrella
// under a street lamp, 5 two faces in profile.
std::vector<uint8_t> buildPictures();
