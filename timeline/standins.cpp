// Stand-ins for script routines whose subsystem is not built yet. Each is a
// distinct do-nothing routine (so the sequencer's same-routine test still pairs
// the right entries), defined weak so that the real routine replaces it.
#include "timeline/routines.h"

#define RAIN_STANDIN __attribute__((weak, noinline))

static volatile unsigned standinCalls[36];

RAIN_STANDIN void planeSceneLayer(uint8_t*, uint32_t) { standinCalls[0] = standinCalls[0] + 1; }
RAIN_STANDIN void tunnelSceneLayer(uint8_t*, uint32_t) { standinCalls[1] = standinCalls[1] + 1; }
RAIN_STANDIN void lensLayer(uint8_t*, uint32_t) { standinCalls[2] = standinCalls[2] + 1; }
RAIN_STANDIN void spinObjectLayer(uint8_t*, uint32_t) { standinCalls[3] = standinCalls[3] + 1; }
RAIN_STANDIN void flightLayerA(uint8_t*, uint32_t) { standinCalls[4] = standinCalls[4] + 1; }
RAIN_STANDIN void flightLayerB(uint8_t*, uint32_t) { standinCalls[5] = standinCalls[5] + 1; }
RAIN_STANDIN void flightLayerC(uint8_t*, uint32_t) { standinCalls[6] = standinCalls[6] + 1; }
RAIN_STANDIN void logoLayer(uint8_t*, uint32_t) { standinCalls[7] = standinCalls[7] + 1; }
RAIN_STANDIN void bannerLayer(uint8_t*, uint32_t) { standinCalls[8] = standinCalls[8] + 1; }
RAIN_STANDIN void faceLayer(uint8_t*, uint32_t) { standinCalls[9] = standinCalls[9] + 1; }
RAIN_STANDIN void fullImageLayer1(uint8_t*, uint32_t) { standinCalls[10] = standinCalls[10] + 1; }
RAIN_STANDIN void fullImageLayer2(uint8_t*, uint32_t) { standinCalls[11] = standinCalls[11] + 1; }
RAIN_STANDIN void pictureLayer0(uint8_t*, uint32_t) { standinCalls[12] = standinCalls[12] + 1; }
RAIN_STANDIN void pictureLayer1(uint8_t*, uint32_t) { standinCalls[13] = standinCalls[13] + 1; }
RAIN_STANDIN void pictureLayer2(uint8_t*, uint32_t) { standinCalls[14] = standinCalls[14] + 1; }
RAIN_STANDIN void pictureLayer3(uint8_t*, uint32_t) { standinCalls[15] = standinCalls[15] + 1; }
RAIN_STANDIN void pictureLayer4(uint8_t*, uint32_t) { standinCalls[16] = standinCalls[16] + 1; }
RAIN_STANDIN void pictureLayer5(uint8_t*, uint32_t) { standinCalls[17] = standinCalls[17] + 1; }
RAIN_STANDIN void nameListLayer(uint8_t*, uint32_t) { standinCalls[18] = standinCalls[18] + 1; }
RAIN_STANDIN void namePage1Layer(uint8_t*, uint32_t) { standinCalls[19] = standinCalls[19] + 1; }
RAIN_STANDIN void namePage2Layer(uint8_t*, uint32_t) { standinCalls[20] = standinCalls[20] + 1; }
RAIN_STANDIN void namePage3Layer(uint8_t*, uint32_t) { standinCalls[21] = standinCalls[21] + 1; }
RAIN_STANDIN void blankLayer(uint8_t*, uint32_t) { standinCalls[22] = standinCalls[22] + 1; }
RAIN_STANDIN void titleWordLayer(uint8_t*, uint32_t) { standinCalls[23] = standinCalls[23] + 1; }
RAIN_STANDIN void groupWordLayer(uint8_t*, uint32_t) { standinCalls[24] = standinCalls[24] + 1; }
RAIN_STANDIN void planeSceneReset() { standinCalls[25] = standinCalls[25] + 1; }
RAIN_STANDIN void vortexBegin() { standinCalls[26] = standinCalls[26] + 1; }
RAIN_STANDIN void planeSceneDrift() { standinCalls[27] = standinCalls[27] + 1; }
RAIN_STANDIN void planeSceneSpin() { standinCalls[28] = standinCalls[28] + 1; }
RAIN_STANDIN void vortexSolo() { standinCalls[29] = standinCalls[29] + 1; }
RAIN_STANDIN void tunnelReset() { standinCalls[30] = standinCalls[30] + 1; }
RAIN_STANDIN void tunnelRoll() { standinCalls[31] = standinCalls[31] + 1; }
RAIN_STANDIN void spinObjectSetup() { standinCalls[32] = standinCalls[32] + 1; }
RAIN_STANDIN void flyThroughSetup() { standinCalls[33] = standinCalls[33] + 1; }
RAIN_STANDIN void flightSetupB() { standinCalls[34] = standinCalls[34] + 1; }
RAIN_STANDIN void flightSetupC() { standinCalls[35] = standinCalls[35] + 1; }

// The text writer, until the font arrives.
#include "timeline/text.h"
__attribute__((weak)) GlyphEntry* GlyphIndex;
__attribute__((weak)) void buildGlyphIndex() {}
__attribute__((weak)) void drawText(uint8_t*, int32_t, int32_t, int32_t, const char*) {}

// Start-up tables, until their subsystems exist.
#include "startup/startup_calls.h"
__attribute__((weak)) void buildLensTable(float) {}
__attribute__((weak)) void buildBlobSprite() {}
__attribute__((weak)) void initPolyEngine() {}
__attribute__((weak)) void clampFullImage1() {}
