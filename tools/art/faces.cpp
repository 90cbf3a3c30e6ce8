/*
 * Renders the same head at eleven evenly spaced poses under shared lights and camera, lifts each
 * frame with a 0.8 power curve, quantises it and appends it, so frame i starts at byte i x 60 x
 * 100.
 */
#include "tools/art/faces.h"

#include "tools/art/head.h"

std::vector<uint8_t> buildFaces()
{
    const double pi = 3.14159265358979323846;
    HeadLights lights;
    lights.key = normalize(Vec3{-0.3, 0.7, 0.65});
    lights.keyLevel = 1.05;
    lights.rim = normalize(Vec3{0.8, 0.25, -0.55});
    lights.ambient = 0.06;
    lights.rimLevel = 0.45;
    MarchCamera camera = lookAt({0, -0.2, 9.0}, {0, -0.3, 0}, 21.5, double(FaceImageWidth) / FaceImageHeight);

    std::vector<uint8_t> out;
    for (int i = 0; i < FaceImageCount; i++) {
        double s = double(i) / double(FaceImageCount - 1);
        // s runs 0 to 1: yaw goes from -0.36 pi (s = 0) through 0 (s = 0.5) to +0.36 pi, while
        // pitch falls from 0.08 to -0.04.
        HeadPose pose{{0, 0, 0}, (s * 2.0 - 1.0) * pi * 0.36, 0.08 - 0.12 * s * s, 1.0, true};
        Canvas img = renderHeads(FaceImageWidth, FaceImageHeight, 2, camera, &pose, 1, lights, 0.0);
        for (double& v : img.pixels)
            v = std::pow(clamp01(v), 0.8);
        std::vector<uint8_t> bytes = quantise(img, FaceMaxLevel, false);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}
