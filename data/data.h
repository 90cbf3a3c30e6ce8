// The show's built-in data: every block is part of the program image and is
// read (and in a few places changed) in place.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {
extern uint8_t DataSong[], DataSongEnd[];
extern uint8_t DataFont[], DataFontEnd[];
extern uint8_t DataNames[], DataNamesEnd[];
extern uint8_t DataLogo[], DataLogoEnd[];
extern uint8_t DataBanner[], DataBannerEnd[];
extern uint8_t DataFaces[], DataFacesEnd[];
extern uint8_t DataImage1[], DataImage1End[];
extern uint8_t DataImage2[], DataImage2End[];
extern uint8_t DataPictures[], DataPicturesEnd[];
extern uint8_t DataTiles[], DataTilesEnd[];
extern uint8_t DataSpinMesh[], DataSpinMeshEnd[];
extern uint8_t DataFlyMesh[], DataFlyMeshEnd[];
}

// Sizes of the stored blocks.
constexpr size_t LogoWidth = 70, LogoHeight = 24;
constexpr size_t BannerWidth = 304, BannerHeight = 40;
constexpr size_t FaceWidth = 60, FaceHeight = 100, FaceCount = 11;
constexpr size_t FullImageWidth = 160, FullImageHeight = 100;
constexpr size_t PictureWidth = 80, PictureHeight = 50, PictureCount = 6;
constexpr size_t TileSize = 32, TileCount = 5;   // T0..T4, 1024 bytes each
constexpr size_t SpinMeshBytes = 2724, FlyMeshBytes = 15820;

inline size_t dataSize(const uint8_t* begin, const uint8_t* end) { return size_t(end - begin); }

// Pristine copies of every block that the show changes in place, so that tests
// (and a second run inside one process) can start from the stored data again.
void restoreData();
