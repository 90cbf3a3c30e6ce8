/*
 * Builds a head, neck and shoulders as a signed distance field and ray-marches it. Skin, hair and
 * neck distances come from ellipsoids, spheres and capsules joined by smooth union and smooth
 * subtraction. HeadModel takes the nearest of them and, on request, classifies the hit as a
 * material. Scene maps each world point into every pose's frame and keeps the smallest scaled
 * distance. renderHeads marches one ray per supersampled pixel, shades hits from the material,
 * normal, occlusion, soft shadow and rim light, then downsamples.
 */
#include "tools/art/head.h"

namespace {

// Picked per hit point by HeadModel::distance; shade switches on it to set albedo and specular.
enum Material { Skin, Lip, Brow, Eye, Hair, Cloth };

constexpr Vec3 EyeCentre{0.27, 0.06, 0.58};
constexpr double EyeRadius = 0.15;

// Skin of the face and skull, without eyes and hair. x is mirrored by the
// caller for the symmetric features.
double skinDistance(Vec3 p, Vec3 m, double* lips)
{
    double d = sdEllipsoid(p, {0, 0.25, -0.06}, {0.73, 0.84, 0.9});                  // cranium
    d = smin(d, sdEllipsoid(p, {0, -0.2, 0.17}, {0.6, 0.74, 0.66}), 0.12);             // face mass
    d = smin(d, sdEllipsoid(p, {0, -0.58, 0.1}, {0.5, 0.36, 0.55}), 0.12);             // jaw
    d = smin(d, sdSphere(p, {0, -0.8, 0.5}, 0.16), 0.14);                              // chin
    // Terms on m use |x|, so one cheekbone, brow ridge or socket appears on both sides of the
    // face.
    d = smin(d, sdSphere(m, {0.34, -0.16, 0.5}, 0.2), 0.14);                           // cheekbones
    d = smin(d, sdCapsule(m, {0.06, 0.2, 0.8}, {0.46, 0.24, 0.6}, 0.065, 0.05), 0.08); // brow ridge
    d = ssub(d, sdSphere(m, {0.27, 0.06, 0.78}, 0.16), 0.07);                          // eye socket

    // Eyelids: shells around the eyeball, open in an almond between the lid lines.
    double shell = sdSphere(m, EyeCentre, EyeRadius + 0.018);
    double ex = m.x - EyeCentre.x + 0.02;
    double upperLine = EyeCentre.y + 0.03 - 2.0 * ex * ex;
    double lowerLine = EyeCentre.y - 0.05 + 1.2 * ex * ex;
    // Between the two parabolas both differences are positive, so fmax makes the shell empty there
    // and leaves the almond open; at ex = 0 it spans y from 0.01 to 0.09.
    double lids = std::fmax(shell, std::fmin(upperLine - p.y, p.y - lowerLine));
    d = smin(d, lids, 0.02);

    // Nose: bridge, tip and wings.
    double nose = sdCapsule(p, {0, 0.08, 0.78}, {0, -0.24, 0.97}, 0.06, 0.075);
    nose = smin(nose, sdSphere(p, {0, -0.26, 0.95}, 0.085), 0.04);
    nose = smin(nose, sdSphere(m, {0.085, -0.3, 0.86}, 0.065), 0.05);
    d = smin(d, nose, 0.06);

    // Lips with the mouth line cut between them.
    double lip = smin(sdEllipsoid(p, {0, -0.49, 0.79}, {0.23, 0.055, 0.09}),
                      sdEllipsoid(p, {0, -0.6, 0.77}, {0.2, 0.065, 0.09}), 0.03);
    // A very thin ellipsoid is carved out between the two lips to form the mouth line.
    lip = ssub(lip, sdEllipsoid(p, {0, -0.545, 0.86}, {0.21, 0.008, 0.1}), 0.012);
    *lips = lip;
    d = smin(d, lip, 0.04);

    // Ears with a hollow.
    double ear = sdEllipsoid(m, {0.71, 0.0, -0.08}, {0.09, 0.24, 0.15});
    ear = ssub(ear, sdEllipsoid(m, {0.78, 0.0, -0.06}, {0.05, 0.16, 0.09}), 0.02);
    d = smin(d, ear, 0.05);
    return d;
}

// Hair: a bob over the skull down to the jaw, open in front of the face with
// a fringe swept to one side, with fine strands.
double hairDistance(Vec3 p)
{
    double shell = sdEllipsoid(p, {0, 0.2, -0.1}, {0.85, 1.02, 1.03});
    // The ends curl in a little towards the neck.
    double bottom = -0.62 + 0.25 * smoothstep(-0.2, -1.0, p.z) - 0.1 * smoothstep(0.2, 0.7, std::fabs(p.x));
    // bottom - p.y is positive below the cut line, so fmax trims the shell off there and leaves a
    // hem.
    double d = std::fmax(shell, bottom - p.y);
    // Fringe edge: swept to one side, ragged at the strand tips.
    Vec3 q{p.x, p.y - 0.14 * p.x + 0.035 * std::fabs(std::sin(p.x * 17.0)), p.z};
    // A rounded box in front is carved out of the hair shell to uncover the face.
    double opening = sdBox(q, {0, -0.6, 1.05}, {0.6, 1.05, 0.85}) - 0.08;
    d = ssub(d, opening, 0.06);
    double angle = std::atan2(p.x, p.z + 0.2);
    // A tiny ripple, 45 waves per turn around the head, makes the surface read as strands.
    return d + 0.004 * std::sin(angle * 45.0 + 2.0 * std::sin(p.y * 5.0));
}

double neckDistance(Vec3 p, bool shoulders)
{
    double d = sdCapsule(p, {0, -0.5, -0.12}, {0, -1.6, -0.05}, 0.33, 0.4);
    if (shoulders) {
        Vec3 m{std::fabs(p.x), p.y, p.z};
        double body = sdEllipsoid(p, {0, -1.85, -0.1}, {1.45, 0.45, 0.62});
        body = smin(body, sdCapsule(m, {0.15, -1.2, -0.15}, {1.0, -1.6, -0.12}, 0.16, 0.3), 0.2);
        d = smin(d, body, 0.25);
    }
    return d;
}

struct HeadModel {
    bool shoulders;

    double distance(Vec3 p, Material* mat) const
    {
        // Far from everything: a bound is enough.
        double bound = length(p - Vec3{0, 0.05, 0.05}) - 1.4;
        double neck = neckDistance(p, shoulders);
        // The early return is taken only when no material is asked for and the point is more than
        // 0.1 outside the 1.4-radius sphere; the neck stays in because it reaches below that
        // sphere.
        if (bound > 0.1 && !mat)
            return std::fmin(bound, neck);
        Vec3 m{std::fabs(p.x), p.y, p.z};
        double lips;
        // The neck is blended smoothly into the skin so there is no seam at the jaw.
        double skin = smin(skinDistance(p, m, &lips), neck, 0.15);
        double eye = sdSphere(m, EyeCentre, EyeRadius);
        double hair = hairDistance(p);
        double d = std::fmin(skin, std::fmin(eye, hair));
        if (mat) {
            // d is the fmin of the three, so exact equality finds which part is nearest; on a tie
            // hair wins over eye.
            if (d == hair)
                *mat = Hair;
            else if (d == eye)
                *mat = Eye;
            else if (lips < 0.012)
                *mat = Lip;
            else if (m.x > 0.07 && m.x < 0.47 && p.z > 0.45 &&
                     std::fabs(p.y - 0.2 - 0.085 * std::sin(3.0 * (m.x - 0.05))) < 0.03 - 0.03 * smoothstep(0.3, 0.5, m.x))
                *mat = Brow;
            else if (p.y < -1.3 + 0.25 * std::fabs(p.x) - 0.3 * smoothstep(0.0, 0.4, p.z))
                *mat = Cloth;
            else
                *mat = Skin;
        }
        return d;
    }
};

struct Scene {
    // Poses are borrowed from the caller and must outlive the Scene.
    const HeadPose* poses;
    int count;
    HeadModel models[4];

    Vec3 toLocal(const HeadPose& pose, Vec3 p) const
    {
        Vec3 q = (p - pose.position) * (1.0 / pose.scale);
        // Undoes the pose in reverse order: position, scale, then yaw, then pitch.
        return rotateX(rotateY(q, -pose.yaw), -pose.pitch);
    }

    double operator()(Vec3 p) const
    {
        double d = 1e9;
        for (int i = 0; i < count; i++)
            d = std::fmin(d, models[i].distance(toLocal(poses[i], p), nullptr) * poses[i].scale);
        return d;
    }

    // Material and model-space point of the nearest head.
    Material material(Vec3 p, Vec3* local) const
    {
        double best = 1e9;
        Material m = Skin;
        for (int i = 0; i < count; i++) {
            Vec3 q = toLocal(poses[i], p);
            Material mi;
            double d = models[i].distance(q, &mi) * poses[i].scale;
            // Only the nearest head's material and local point are kept; local feeds the eye and
            // hair patterns.
            if (d < best) {
                best = d;
                m = mi;
                *local = q;
            }
        }
        return m;
    }
};

double shade(const Scene& scene, const HeadLights& lights, Vec3 p, Vec3 rd)
{
    Vec3 n = sdfNormal(scene, p, 0.002);
    Vec3 local{0, 0, 0};
    Material mat = scene.material(p, &local);

    double albedo = 0.62, specLevel = 0.12, specPower = 18.0;
    switch (mat) {
    case Skin:
        break;
    case Lip:
        albedo = 0.45;
        specLevel = 0.25;
        specPower = 30.0;
        break;
    case Brow:
        albedo = 0.14;
        specLevel = 0.02;
        break;
    case Eye: {
        Vec3 m{std::fabs(local.x), local.y, local.z};
        Vec3 dir = normalize(m - EyeCentre);
        double c = dir.z;   // eyes look straight ahead
        // The eye colour comes from the angle off the model's +z axis: within about 13 degrees
        // albedo 0.03, up to about 28 degrees 0.16, beyond that 0.78.
        albedo = c > 0.975 ? 0.03 : (c > 0.88 ? 0.16 : 0.78);
        specLevel = 0.9;
        specPower = 90.0;
        break;
    }
    case Hair:
        // Hair albedo varies with noise along the angle around the head, giving streaks between
        // 0.06 and 0.18.
        albedo = 0.06 + 0.12 * valueNoise2(std::atan2(local.x, local.z + 0.2) * 40.0, local.y * 1.5, 7);
        specLevel = 0.2;
        specPower = 12.0;
        break;
    case Cloth:
        albedo = 0.18;
        specLevel = 0.02;
        break;
    }

    double ao = ambientOcclusion(scene, p, n, 0.12);
    double diffuse = dot(n, lights.key);
    double lit = 0.0;
    if (diffuse > 0.0)
        lit = diffuse * softShadow(scene, p + n * 0.004, lights.key, 0.01, 3.0, 10.0);
    // Skin scatters a little light past the terminator.
    if (mat == Skin || mat == Lip)
        lit += 0.08 * smoothstep(-0.3, 0.2, dot(n, lights.key));
    double rim = clamp01(dot(n, lights.rim));
    double fresnel = std::pow(1.0 - clamp01(-dot(n, rd)), 3.0);
    Vec3 h = normalize(lights.key - rd);
    // Specular is suppressed wherever no direct key light arrives.
    double spec = std::pow(clamp01(dot(n, h)), specPower) * specLevel * (lit > 0.0 ? 1.0 : 0.0);

    // Diffuse and ambient are scaled by albedo; rim light strengthens at grazing angles through
    // the Fresnel term; specular fades out as lit drops below 0.5.
    double v = albedo * (lights.keyLevel * lit + lights.ambient * ao) +
               lights.rimLevel * rim * (0.3 + 0.7 * fresnel) * (0.4 + albedo) +
               lights.keyLevel * spec * clamp01(lit * 2.0);
    return v;
}

}   // namespace

Canvas renderHeads(int width, int height, int supersample, const MarchCamera& camera,
                   const HeadPose* poses, int count, const HeadLights& lights, double background)
{
    // Models are zero-initialised, so only the first four poses can have their shoulder flag set.
    Scene scene{poses, count, {}};
    for (int i = 0; i < count && i < 4; i++)
        scene.models[i].shoulders = poses[i].withShoulders;
    const int w = width * supersample, h = height * supersample;
    Canvas big = makeCanvas(w, h, background);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Each ray goes through the centre of its supersampled pixel.
            Vec3 rd = cameraRay(camera, (x + 0.5) / w, (y + 0.5) / h);
            double t;
            // Rays are marched up to 40 units; a miss leaves the background value.
            if (marchRay(scene, camera.position, rd, 0.0, 40.0, t))
                at(big, x, y) = shade(scene, lights, camera.position + rd * t, rd);
        }
    // The supersampled canvas is reduced to width x height.
    return downsample(big, supersample);
}
