// The eleven face images: one head turning from its left to its right.
#pragma once
#include <cstdint>
#include <vector>

constexpr int FaceImageWidth = 60, FaceImageHeight = 100, FaceImageCount = 11;
constexpr int FaceMaxLevel = 14;

// 11 x 60 x 100 bytes, values 0 to 14, background 0.
std::vector<uint8_t> buildFaces();
