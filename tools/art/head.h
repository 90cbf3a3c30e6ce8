// A human head and shoulders built from signed distance fields, ray-marched
// with a key light, a rim light and soft shadows.
#pragma once
#include "tools/art/canvas.h"
#include "tools/art/march.h"

// One head placed in the world: the model's own frame (looking along +z,
// chin at about y = -0.9, crown at about y = 1.15) is turned by pitch, then
// yaw, scaled and moved to position.
struct HeadPose {
    Vec3 position;
    double yaw, pitch, scale;
    bool withShoulders;
};

struct HeadLights {
    Vec3 key;          // direction towards the key light
    double keyLevel;
    Vec3 rim;          // direction towards the rim light (from behind)
    double rimLevel;
    double ambient;
};

// Renders the heads into a canvas of width x height pixels, sampling each
// pixel supersample x supersample times. Pixels that no ray hits get the
// background value.
Canvas renderHeads(int width, int height, int supersample, const MarchCamera& camera,
                   const HeadPose* poses, int count, const HeadLights& lights, double background);
