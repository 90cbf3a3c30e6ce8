// A city of box-shaped blocks on a street grid, traced cell by cell, for the
// two full-screen images.
#pragma once
#include <cstdint>
#include <vector>

constexpr int FullWidth = 160, FullHeight = 100;

// Full-screen image 1: an avenue running into white fog in the rain, the
// buildings' lit windows fading with distance. Values 0 to 63; the open sky
// is stored as 255.
std::vector<uint8_t> buildImage1();

// Full-screen image 2: the skyline at night across a harbour, windows lit,
// their light drawn out in long streaks on the rippled water. Values 0 to 63.
std::vector<uint8_t> buildImage2();

// A street at night in the rain (street.cpp): lit facades on both sides, a
// few lamps, a car ahead, all mirrored in the wet road and fading into the
// haze. Values 0 to maxLevel.
std::vector<uint8_t> buildStreetPicture(int width, int height, int maxLevel);
