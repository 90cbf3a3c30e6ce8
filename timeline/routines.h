// Every routine that the show script names: the layer routines that draw a
// slot's frame, and the events that run once when their entry fires.
#pragma once
#include <cstdint>

// Layers (target frame, timer ticks since the slot's previous draw).
void planeSceneLayer(uint8_t* frame, uint32_t ticks);
void tunnelSceneLayer(uint8_t* frame, uint32_t ticks);
void lensLayer(uint8_t* frame, uint32_t ticks);
void spinObjectLayer(uint8_t* frame, uint32_t ticks);
void flightLayerA(uint8_t* frame, uint32_t ticks);
void flightLayerB(uint8_t* frame, uint32_t ticks);
void flightLayerC(uint8_t* frame, uint32_t ticks);
void logoLayer(uint8_t* frame, uint32_t ticks);
void bannerLayer(uint8_t* frame, uint32_t ticks);
void faceLayer(uint8_t* frame, uint32_t ticks);
void fullImageLayer1(uint8_t* frame, uint32_t ticks);
void fullImageLayer2(uint8_t* frame, uint32_t ticks);
void pictureLayer0(uint8_t* frame, uint32_t ticks);
void pictureLayer1(uint8_t* frame, uint32_t ticks);
void pictureLayer2(uint8_t* frame, uint32_t ticks);
void pictureLayer3(uint8_t* frame, uint32_t ticks);
void pictureLayer4(uint8_t* frame, uint32_t ticks);
void pictureLayer5(uint8_t* frame, uint32_t ticks);
void nameListLayer(uint8_t* frame, uint32_t ticks);
void namePage1Layer(uint8_t* frame, uint32_t ticks);
void namePage2Layer(uint8_t* frame, uint32_t ticks);
void namePage3Layer(uint8_t* frame, uint32_t ticks);
void blankLayer(uint8_t* frame, uint32_t ticks);
void titleWordLayer(uint8_t* frame, uint32_t ticks);
void groupWordLayer(uint8_t* frame, uint32_t ticks);

// Timeline events.
void nextCaption();
void resetFaceIndex();
void nextFaceImage();
void selectDriftBlur();
void selectPlainBlur();
void shakeArm();
void shakeTrigger();
void shakeOff();

// Scene events.
void planeSceneReset();
void vortexBegin();
void planeSceneDrift();
void planeSceneSpin();
void vortexSolo();
void tunnelReset();
void tunnelRoll();
void spinObjectSetup();
void flyThroughSetup();
void flightSetupB();
void flightSetupC();
