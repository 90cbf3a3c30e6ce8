// The tables and set-up that start-up builds, from the subsystems that own them.
#pragma once

void buildLensTable(float eyeDistance);
void buildBlobSprite();
void initPolyEngine();
void clampFullImage1();
