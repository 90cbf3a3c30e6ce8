// Sphere tracing over a signed distance function, with the helpers every
// ray-marched scene of the picture builder shares: normals, soft shadows,
// ambient occlusion and a pinhole camera.
#pragma once
#include "tools/art/artmath.h"

struct MarchCamera {
    Vec3 position, forward, right, up;
    double tanHalfHeight;   // tangent of half the vertical field of view
    double aspect;          // width / height
};

// The camera at position looking at target, given the tangent of half its
// vertical field of view.
inline MarchCamera lookAtTan(Vec3 position, Vec3 target, double tanHalfHeight, double aspect)
{
    MarchCamera c;
    c.position = position;
    c.forward = normalize(target - position);
    c.right = normalize(cross(c.forward, Vec3{0, 1, 0}));
    c.up = cross(c.right, c.forward);
    c.tanHalfHeight = tanHalfHeight;
    c.aspect = aspect;
    return c;
}

inline MarchCamera lookAt(Vec3 position, Vec3 target, double verticalFovDegrees, double aspect)
{
    return lookAtTan(position, target, std::tan(verticalFovDegrees * (3.14159265358979323846 / 360.0)), aspect);
}

// Ray direction through the image point (sx, sy), both in 0..1 from the top-left.
inline Vec3 cameraRay(const MarchCamera& c, double sx, double sy)
{
    double u = (sx * 2.0 - 1.0) * c.tanHalfHeight * c.aspect;
    double v = (1.0 - sy * 2.0) * c.tanHalfHeight;
    return normalize(c.forward + c.right * u + c.up * v);
}

// Marches from ro along rd; true with the hit distance in tHit when the
// surface is reached before tMax.
template <class Sdf>
bool marchRay(const Sdf& sdf, Vec3 ro, Vec3 rd, double tMin, double tMax, double& tHit,
              int maxSteps = 160, double stepScale = 0.9)
{
    double t = tMin;
    for (int i = 0; i < maxSteps && t < tMax; i++) {
        double d = sdf(ro + rd * t);
        if (d < 0.0004 * t + 0.0005) {
            tHit = t;
            return true;
        }
        t += d * stepScale;
    }
    return false;
}

template <class Sdf>
Vec3 sdfNormal(const Sdf& sdf, Vec3 p, double eps)
{
    // Four taps on a tetrahedron.
    const Vec3 a{1, -1, -1}, b{-1, -1, 1}, c{-1, 1, -1}, d{1, 1, 1};
    Vec3 n = a * sdf(p + a * eps) + b * sdf(p + b * eps) + c * sdf(p + c * eps) + d * sdf(p + d * eps);
    return normalize(n);
}

// Penumbra estimate towards a light in direction l: 0 in shadow, 1 lit.
template <class Sdf>
double softShadow(const Sdf& sdf, Vec3 p, Vec3 l, double tMin, double tMax, double hardness)
{
    double res = 1.0, t = tMin;
    for (int i = 0; i < 48 && t < tMax; i++) {
        double d = sdf(p + l * t);
        if (d < 0.0005)
            return 0.0;
        double r = hardness * d / t;
        if (r < res)
            res = r;
        t += d < 0.01 ? 0.01 : d;
    }
    return smoothstep(0.0, 1.0, res);
}

// How open the surface is around p along its normal: 1 open, towards 0 in creases.
template <class Sdf>
double ambientOcclusion(const Sdf& sdf, Vec3 p, Vec3 n, double scale)
{
    double occ = 0.0, w = 1.0;
    for (int i = 1; i <= 5; i++) {
        double h = scale * double(i) / 5.0;
        double d = sdf(p + n * h);
        occ += (h - d) * w;
        w *= 0.6;
    }
    return clamp01(1.0 - occ * (1.6 / scale));
}
