/*
 * Renders the six small pictures and joins them in a fixed order: eye, street, rain rings, window,
 * umbrella, profiles. Most pictures are computed per pixel at 4x supersampling into a floating
 * canvas, then finish downsamples, applies a gamma curve and quantises to 0..PictureMaxLevel. The
 * eye is shaded in 2D from analytic lid curves and a relief height field; the pond intersects rays
 * with the water plane and reflects a sky; the window stacks out-of-focus lights and lens-like
 * drops; the umbrella scene is painted flat from a silhouette test. The profiles come from
 * renderHeads, which downsamples itself.
 */
#include "tools/art/pictures.h"

#include "tools/art/canvas.h"
#include "tools/art/city.h"
#include "tools/art/head.h"
#include "tools/art/march.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

// The gamma is applied after averaging, and clamp01 keeps values that overshot 1 from the additive
// lighting within range.
std::vector<uint8_t> finish(Canvas big, int supersample, double gamma)
{
    Canvas small = downsample(big, supersample);
    for (double& v : small.pixels)
        v = std::pow(clamp01(v), gamma);
    return quantise(small, PictureMaxLevel, false);
}

// Distance from p to the segment a-b in the plane.
double segmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    double vx = bx - ax, vy = by - ay, wx = px - ax, wy = py - ay;
    // Clamping t to 0..1 snaps the projection to the nearer end; for p = (1, 1), a = (0, 0), b =
    // (2, 0), t = 0.5 and the distance is 1.
    double t = clamp01((wx * vx + wy * vy) / (vx * vx + vy * vy));
    double dx = wx - vx * t, dy = wy - vy * t;
    return std::sqrt(dx * dx + dy * dy);
}

// --- picture 0: an eye ---

double upperLid(double x)
{
    double xn = x / 1.05;
    // The upper lid peaks at 0.54 at x = 0 and falls to 0.04 at x = ±1.05, where it meets the
    // lower lid and closes the almond.
    return 0.04 + 0.5 * (1.0 - xn * xn) * (1.0 - 0.2 * xn);
}
double lowerLid(double x)
{
    double xn = x / 1.05;
    // The lower lid dips to -0.26 at the centre; the 0.2 xn term makes it deeper towards +x, while
    // the upper lid rises higher towards -x.
    return 0.04 - 0.3 * (1.0 - xn * xn) * (1.0 + 0.2 * xn);
}

// Relief of the skin around the eye, for the shading.
double eyeRelief(double x, double y)
{
    double xn = x / 1.05;
    double env = std::exp(-xn * xn * 0.7);
    // Clamping x keeps the lid curves from turning back on themselves beyond the corners, where 1
    // - xn² would go negative.
    double up = y - upperLid(clampTo(x, -1.05, 1.05));
    double low = lowerLid(clampTo(x, -1.05, 1.05)) - y;
    // The relief is a sum of Gaussian bumps: a socket hollow, the lid folds and crease, then the
    // brow bone above and the cheek below.
    double h = -0.18 * std::exp(-(x * x / 1.4 + (y - 0.05) * (y - 0.05) / 0.5));   // socket
    h += 0.09 * std::exp(-((up - 0.1) / 0.1) * ((up - 0.1) / 0.1)) * env;            // upper lid
    h -= 0.05 * std::exp(-((up - 0.27) / 0.05) * ((up - 0.27) / 0.05)) * env;        // crease
    h += 0.05 * std::exp(-((low - 0.06) / 0.06) * ((low - 0.06) / 0.06)) * env;      // lower lid
    h += 0.22 * std::exp(-((y - 0.85) / 0.3) * ((y - 0.85) / 0.3));                  // brow bone
    h += 0.16 * std::exp(-((y + 1.1) / 0.45) * ((y + 1.1) / 0.45));                  // cheek
    return h;
}

std::vector<uint8_t> eyePicture()
{
    const int ss = 4, w = PictureW * ss, h = PictureH * ss;
    Canvas big = makeCanvas(w, h, 0.0);
    const Vec3 light = normalize(Vec3{-0.45, 0.6, 0.65});
    const double aspect = double(PictureW) / PictureH;

    // Lashes: curved strokes from the lid edges, two segments each.
    struct Lash {
        double x0, y0, x1, y1, x2, y2;
    };
    std::vector<Lash> lashes;
    for (int i = 0; i < 17; i++) {
        double t = (i + 0.5) / 17.0;
        // Seventeen upper lashes are spaced evenly from x = -0.95 to 1.0 with hashed jitter; the
        // fixed seed 71 makes every run identical.
        double x = -0.95 + 1.95 * t + 0.02 * (hashUnit(i, 0, 0, 71) - 0.5);
        double y = upperLid(x);
        double len = 0.3 + 0.16 * std::sin(Pi * t) + 0.05 * hashUnit(i, 1, 0, 71);
        // The outward lean grows with x, so lashes on the left sweep left and those on the right
        // sweep right.
        double out = 0.9 * (x / 1.05) + 0.15 * (hashUnit(i, 2, 0, 71) - 0.5);
        // Each lash runs from its base on the lid, through a bend at 35% of its sideways reach and
        // 60% of its height, to its tip.
        lashes.push_back({x, y, x + out * len * 0.35, y + len * 0.6, x + out * len * 1.0, y + len * 0.9});
    }
    for (int i = 0; i < 10; i++) {
        double t = (i + 0.5) / 10.0;
        double x = -0.85 + 1.75 * t;
        double y = lowerLid(x);
        double len = 0.1 + 0.06 * std::sin(Pi * t);
        double out = 0.4 * (x / 1.05);
        // Lower lashes point downwards and are shorter, at most 0.16 long.
        lashes.push_back({x, y, x + out * len * 0.5, y - len * 0.6, x + out * len, y - len});
    }

    for (int py = 0; py < h; py++)
        for (int px = 0; px < w; px++) {
            // Pixels map to eye units: x spans ±0.95 x aspect and y spans ±0.95, lifted by 0.02.
            double x = ((px + 0.5) / w * 2.0 - 1.0) * aspect * 0.95;
            double y = (1.0 - (py + 0.5) / h * 2.0) * 0.95 + 0.02;
            double xn = x / 1.05;
            double v;
            // The open part of the eye lies strictly between the two lid curves.
            bool open = std::fabs(xn) < 1.0 && y < upperLid(x) && y > lowerLid(x);
            if (open) {
                // Eyeball: a sphere in shade under the upper lid.
                double bx = x / 1.3, by = y / 1.3;
                // The eyeball is a sphere of radius 1.3 seen from the front; bz is clamped to 0
                // where the disc would run out.
                double bz = std::sqrt(clamp01(1.0 - bx * bx - by * by));
                double ball = clamp01(dot(Vec3{bx, by, bz}, light));
                // Within 0.2 below the upper lid the eyeball darkens to 0.35, the lid's shadow.
                double lidShade = 0.35 + 0.65 * smoothstep(0.0, 0.2, upperLid(x) - y);
                double corner = 1.0 - 0.6 * smoothstep(0.6, 1.0, std::fabs(xn));
                v = 0.78 * (0.35 + 0.65 * ball) * corner;
                double ix = x - 0.04, iy = y - 0.02;
                double r = std::sqrt(ix * ix + iy * iy);
                const double irisR = 0.36, pupilR = 0.13;
                // The iris is centred at (0.04, 0.02) with radius 0.36 and a pupil of 0.13.
                if (r < irisR) {
                    double a = std::atan2(iy, ix);
                    // Sampling fibres from cos and sin of the angle keeps the pattern continuous
                    // across the atan2 wrap.
                    double fibre = fbm2(std::cos(a) * 9.0 + 20.0, std::sin(a) * 9.0 + r * 14.0, 3, 73);
                    double streak = valueNoise2(a * 18.0, r * 3.0, 74);
                    double iris = 0.22 + 0.22 * fibre + 0.12 * streak;
                    iris *= 1.0 - 0.55 * smoothstep(irisR * 0.75, irisR, r);   // dark outer ring
                    iris += 0.12 * std::exp(-((r - pupilR - 0.05) / 0.04) * ((r - pupilR - 0.05) / 0.04));
                    double edge = smoothstep(irisR - 0.015, irisR, r);
                    // Over the last 0.015 of the radius the iris blends into the white.
                    v = mix(iris, v, edge);
                    if (r < pupilR + 0.01)
                        v = mix(0.02, v, smoothstep(pupilR - 0.01, pupilR + 0.01, r));
                }
                v *= lidShade;
                // Catch-light: a small window, with its cross bars.
                double cx = x + 0.1, cy = y - 0.16;
                // The catch-light is a 0.12 by 0.10 square centred at (-0.1, 0.16) with a
                // 0.016-wide dark cross left in it.
                if (std::fabs(cx) < 0.06 && std::fabs(cy) < 0.05 && std::fabs(cx) > 0.008 && std::fabs(cy) > 0.008)
                    v = 0.95;
                // Wet rim along the lower lid.
                v += 0.15 * std::exp(-((y - lowerLid(x) - 0.02) / 0.015) * ((y - lowerLid(x) - 0.02) / 0.015)) *
                     (1.0 - std::fabs(xn));
            } else {
                const double e = 0.01;
                // Central differences of the relief with step 0.01 give the slope; the 1.6 factor
                // steepens the normal.
                double dx = (eyeRelief(x + e, y) - eyeRelief(x - e, y)) / (2.0 * e);
                double dy = (eyeRelief(x, y + e) - eyeRelief(x, y - e)) / (2.0 * e);
                Vec3 n = normalize(Vec3{-dx * 1.6, -dy * 1.6, 1.0});
                double albedo = 0.6 + 0.06 * (fbm2(x * 20.0, y * 20.0, 2, 75) - 0.5);
                // Lid margin right at the opening.
                double up = y - upperLid(clampTo(x, -1.05, 1.05));
                double low = lowerLid(clampTo(x, -1.05, 1.05)) - y;
                // Within 0.035 of either lid line the skin darkens down to 0.55 of its albedo.
                double margin = std::fabs(xn) < 1.0 ? std::fmin(std::fabs(up), std::fabs(low)) : 1.0;
                albedo *= 0.55 + 0.45 * smoothstep(0.0, 0.035, margin);
                // Eyebrow: hairs swept outwards along an arch.
                double browY = 0.82 + 0.12 * (1.0 - (x / 1.5) * (x / 1.5)) - 0.08 * x;
                double browW = 0.13 * (1.0 - 0.5 * smoothstep(0.3, 1.4, x)) + 0.02 * x;
                double bd = std::fabs(y - browY);
                if (x > -1.25 && x < 1.45 && bd < browW) {
                    double hair = valueNoise2(x * 6.0 - y * 10.0, (y - browY) * 25.0 + x * 4.0, 76);
                    double inBrow = 1.0 - smoothstep(browW * 0.5, browW, bd);
                    inBrow *= smoothstep(-1.25, -0.95, x) * (1.0 - smoothstep(1.2, 1.45, x));
                    albedo = mix(albedo, 0.12 + 0.15 * hair, inBrow);
                }
                double lit = clamp01(dot(n, light));
                v = albedo * (0.12 + 1.1 * lit * lit);
            }
            // Lashes over everything.
            double best = 1.0;
            for (const Lash& l : lashes) {
                // Lashes whose base lies more than 0.35 away in x are skipped for speed.
                if (std::fabs(x - l.x0) > 0.35)
                    continue;
                double d = std::fmin(segmentDistance(x, y, l.x0, l.y0, l.x1, l.y1),
                                     segmentDistance(x, y, l.x1, l.y1, l.x2, l.y2));
                if (d < best)
                    best = d;
            }
            // Lash strokes are drawn at 0.03 within 0.01 of a stroke and fade out by 0.022.
            v = mix(0.03, v, smoothstep(0.01, 0.022, best));
            big.pixels[size_t(py) * size_t(w) + size_t(px)] = v;
        }
    return finish(big, ss, 0.85);
}

// --- picture 2: rain rings on a pond ---

std::vector<uint8_t> ripplePicture()
{
    const int ss = 4, w = PictureW * ss, h = PictureH * ss;
    Canvas big = makeCanvas(w, h, 0.0);
    // The camera sits 1.2 above the water plane y = 0 and looks down towards z = 3.2.
    MarchCamera cam = lookAt({0.0, 1.2, 0.0}, {0.0, 0.0, 3.2}, 46.0, double(PictureW) / PictureH);
    struct Ring {
        double x, z, radius, amp;
    };
    std::vector<Ring> rings;
    for (int i = 0; i < 26; i++) {
        // Rings are spread over z 1.3 to 7.8, with x scaled by z so they fill the view as it
        // widens with distance.
        double z = 1.3 + 6.5 * hashUnit(i, 0, 0, 81);
        double x = (hashUnit(i, 1, 0, 81) - 0.5) * z * 1.5;
        rings.push_back({x, z, 0.05 + 0.45 * hashUnit(i, 2, 0, 81), 1.0});
    }
    auto height = [&](double x, double z) {
        double s = 0.0;
        for (const Ring& r : rings) {
            double dx = x - r.x, dz = z - r.z;
            double d = std::sqrt(dx * dx + dz * dz);
            // u is the signed distance from the ring front; only points within 0.25 of it
            // contribute.
            double u = d - r.radius;
            if (std::fabs(u) > 0.25)
                continue;
            // A few crests behind the front, weaker as the ring grows.
            double amp = 0.02 / (0.3 + r.radius * 2.0);
            // Crests 60 per unit sit under a Gaussian centred 0.05 inside the front, so the waves
            // trail behind it.
            s += amp * std::cos(u * 60.0) * std::exp(-(u + 0.05) * (u + 0.05) / 0.004);
        }
        return s;
    };
    auto sky = [&](Vec3 r) {
        // Overcast sky, a brighter gap low down, the dark line of the far bank.
        double e = r.y;
        double v = 0.55 + 0.3 * smoothstep(0.0, 0.5, e);
        v += 0.25 * std::exp(-((r.x - 0.2) * (r.x - 0.2)) * 6.0) * std::exp(-e * 4.0);
        double bank = 0.05 + 0.06 * fbm2(r.x * 8.0, 0.0, 3, 82) + 0.03 * std::sin(r.x * 30.0) * 0.0;
        // Reflected rays below the bank line see the dark, noisy far shore instead of sky.
        if (e < bank)
            v = 0.06 + 0.04 * fbm2(r.x * 40.0, e * 40.0, 2, 83);
        return v;
    };
    for (int py = 0; py < h; py++)
        for (int px = 0; px < w; px++) {
            Vec3 rd = cameraRay(cam, (px + 0.5) / w, (py + 0.5) / h);
            // The ray is intersected with the water plane y = 0.
            double t = -cam.position.y / rd.y;
            Vec3 p = cam.position + rd * t;
            const double e = 0.004;
            double hx = (height(p.x + e, p.z) - height(p.x - e, p.z)) / (2.0 * e);
            double hz = (height(p.x, p.z + e) - height(p.x, p.z - e)) / (2.0 * e);
            Vec3 n = normalize(Vec3{-hx, 1.0, -hz});
            Vec3 r = reflect(rd, n);
            // Schlick's approximation with 4% reflectance head-on.
            double fresnel = 0.04 + 0.96 * std::pow(1.0 - clamp01(-dot(rd, n)), 5.0);
            // Pixels blend from dark water at 0.04 towards the reflected sky, with the weight
            // boosted and offset so even steep views show some sky.
            double v = mix(0.04, sky(r), clamp01(fresnel * 1.6 + 0.2));
            big.pixels[size_t(py) * size_t(w) + size_t(px)] = v;
        }
    return finish(big, ss, 1.1);
}

// --- picture 3: raindrops on a window over city lights ---

std::vector<uint8_t> windowPicture()
{
    const int ss = 4, w = PictureW * ss, h = PictureH * ss;
    const double aspect = double(PictureW) / PictureH;
    struct Disc {
        double x, y, r, level;
    };
    std::vector<Disc> bokeh;
    for (int i = 0; i < 60; i++) {
        // Multiplying two hashes biases the lights towards y = 0, so after negation they cluster
        // just below the horizon between -0.7 and 0.1.
        double y = -0.1 + 0.8 * hashUnit(i, 1, 0, 91) * hashUnit(i, 3, 0, 91);
        bokeh.push_back({(hashUnit(i, 0, 0, 91) * 2.0 - 1.0) * aspect, -y,
                         0.05 + 0.12 * hashUnit(i, 2, 0, 91), 0.12 + 0.3 * hashUnit(i, 4, 0, 91)});
    }
    // The scene beyond the glass, out of focus.
    auto behind = [&](double x, double y) {
        double v = 0.1 + 0.1 * smoothstep(-0.6, 0.6, y);   // glow of the sky over the city
        v -= 0.07 * smoothstep(0.0, -0.4, y) * fbm2(x * 3.0, 0.0, 2, 92);
        for (const Disc& d : bokeh) {
            double dx = x - d.x, dy = y - d.y;
            double dd = std::sqrt(dx * dx + dy * dy);
            // Each light is a flat disc with a soft edge over its outer 15% and a rim slightly
            // brighter than its centre, 0.8 rising to 1.0.
            v += d.level * (1.0 - smoothstep(d.r * 0.85, d.r, dd)) * (0.8 + 0.2 * dd / d.r);
        }
        return v;
    };
    struct Drop {
        double x, y, r, stretch;
    };
    std::vector<Drop> drops;
    for (int i = 0; i < 70; i++) {
        double big = hashUnit(i, 2, 0, 93);
        // Squaring the hash favours small drops; radii run from 0.04 to 0.18.
        drops.push_back({(hashUnit(i, 0, 0, 93) * 2.0 - 1.0) * aspect, hashUnit(i, 1, 0, 93) * 2.0 - 1.0,
                         0.04 + 0.14 * big * big, 1.0 + 0.3 * hashUnit(i, 3, 0, 93)});
    }
    Canvas img = makeCanvas(w, h, 0.0);
    for (int py = 0; py < h; py++)
        for (int px = 0; px < w; px++) {
            double x = ((px + 0.5) / w * 2.0 - 1.0) * aspect;
            double y = 1.0 - (py + 0.5) / h * 2.0;
            // Outside the drops the background is dimmed to 85%.
            double v = behind(x, y) * 0.85;
            for (const Drop& d : drops) {
                double dx = (x - d.x) / d.r, dy = (y - d.y) / (d.r * d.stretch);
                // Heavier at the bottom: the lower half is rounder.
                if (dy < 0.0)
                    dy *= 1.1;
                double q = dx * dx + dy * dy;
                if (q >= 1.0)
                    continue;
                double nz = std::sqrt(1.0 - q);
                // A drop is a small lens: it shows the scene behind upside down.
                double sx = d.x - dx * 0.5, sy = d.y - dy * 0.35 + 0.1;
                double inside = behind(sx, sy) * (0.7 + 0.5 * nz) + 0.05;
                // Towards the drop's edge the inside darkens to almost black, drawing a dark rim.
                double rim = smoothstep(0.45, 1.0, q);
                inside = mix(inside, 0.01, rim * 0.9);
                double spec = std::exp(-((dx + 0.35) * (dx + 0.35) + (dy - 0.45) * (dy - 0.45)) * 30.0);
                double glint = std::exp(-((dx - 0.2) * (dx - 0.2) + (dy + 0.6) * (dy + 0.6)) * 25.0);
                // Each covering drop overwrites v, so where drops overlap the later one in the
                // list wins.
                v = inside + 0.7 * spec + 0.25 * glint;
            }
            img.pixels[size_t(py) * size_t(w) + size_t(px)] = v;
        }
    return finish(img, ss, 0.85);
}

// --- picture 4: a figure with an umbrella under a street lamp ---
// Painted flat in picture units (x 0..80 to the right, y 0..50 downwards):
// a dark silhouette against the lamp's misty cone, rain lit where it crosses
// the light, and the whole scene mirrored in the wet pavement.

struct UmbrellaLayout {
    // Positions are in picture units with y growing downwards.
    static constexpr double LampX = 33.0, LampY = 9.0;       // lamp head
    static constexpr double PostX = 29.0;
    static constexpr double FarLampX = 70.0, FarLampY = 18.0;
    static constexpr double Horizon = 36.0;                   // foot of the far wall
    static constexpr double FigureX = 45.0, FeetY = 41.0;
    static constexpr double ShaftX = 45.7, CanopyY = 19.5, CanopyA = 10.5, CanopyB = 6.3;
};

// True where the figure, its umbrella or the lamp posts cover the point.
bool umbrellaSilhouette(double x, double y)
{
    using L = UmbrellaLayout;
    double dx = x - L::ShaftX;
    // Canopy: a dome whose lower edge sags between the rib tips.
    if (std::fabs(dx) < L::CanopyA && y < L::CanopyY + 0.3) {
        double u = dx / L::CanopyA;
        // The canopy top is half an ellipse, 6.3 above CanopyY at the shaft.
        double top = L::CanopyY - L::CanopyB * std::sqrt(1.0 - u * u);
        // At rib tips (dx = 0, ±5.25, ±10.5) the lower edge lies at 19.8; midway between them it
        // rises to 18.7.
        double edge = L::CanopyY - 1.1 * std::fabs(std::sin(Pi * dx / 5.25)) + 0.3;
        if (y > top && y < edge)
            return true;
    }
    // The shaft runs from y = 12.0, just above the canopy top, down to 26.
    if (std::fabs(dx) < 0.2 && y > L::CanopyY - L::CanopyB - 1.2 && y < 26.0)
        return true;   // shaft and ferrule
    double fx = x - L::FigureX;
    double hx = fx + 0.2, hy = y - 22.9;
    if (hx * hx + hy * hy < 1.55 * 1.55)
        return true;   // head
    if (y > 24.2 && y < 35.8) {
        // Coat: narrow at the neck, round shoulders, flaring to the hem.
        double s = (y - 24.2) / 11.6;
        // The coat's half-width is 1.0 at the neck, about 3.0 a quarter of the way down and 3.5 at
        // the hem.
        double half = 1.0 + 1.8 * std::sqrt(clamp01(s * 4.0)) + 0.7 * s;
        if (std::fabs(fx) < half)
            return true;
    }
    // Arm up to the shaft.
    if (segmentDistance(x, y, L::FigureX + 1.8, 26.8, L::ShaftX, 24.6) < 0.75)
        return true;
    // Legs, one a little forward.
    if (y >= 35.8 && y < L::FeetY && (std::fabs(fx + 0.9) < 0.55 || (std::fabs(fx - 0.8) < 0.5 && y < L::FeetY - 0.3)))
        return true;
    // Lamp posts with their arms.
    if (std::fabs(x - L::PostX) < 0.45 && y > L::LampY - 1.0 && y < L::Horizon + 0.5)
        return true;
    // A short horizontal arm joins the near post to the lamp head.
    if (y > L::LampY - 1.4 && y < L::LampY - 0.8 && x > L::PostX && x < L::LampX + 1.0)
        return true;
    if (std::fabs(x - (L::FarLampX + 1.5)) < 0.2 && y > L::FarLampY && y < L::Horizon - 1.0)
        return true;
    return false;
}

// Light of the lamps' glow and cone at a point, leaving out the surfaces.
double umbrellaLight(double x, double y)
{
    using L = UmbrellaLayout;
    double dx = x - L::LampX, dy = y - L::LampY;
    double r = std::sqrt(dx * dx + dy * dy);
    // The lamp glow is three falloffs of radius 1, 5 and 16 units.
    double v = 1.4 * std::exp(-r / 1.0) + 0.45 * std::exp(-r / 5.0) + 0.18 * std::exp(-r / 16.0);
    if (dy > 0.0) {
        double spread = std::fabs(dx) / dy;
        // The cone lies below the lamp: full where |dx| / dy is under 0.6 (about 31 degrees), gone
        // by 0.95 (about 44 degrees), and it dims with depth.
        double cone = smoothstep(0.95, 0.6, spread) * std::exp(-dy / 45.0);
        v += 0.36 * cone;
    }
    double fx = x - L::FarLampX, fy = y - L::FarLampY;
    double fr = std::sqrt(fx * fx + fy * fy);
    v += 0.5 * std::exp(-fr / 0.7) + 0.12 * std::exp(-fr / 4.0);
    return v;
}

// The misty street behind the figure: far buildings, a few windows, the lamps.
double umbrellaBackground(double x, double y)
{
    using L = UmbrellaLayout;
    // The mist brightens slightly towards the bottom of the picture.
    double v = 0.09 + 0.04 * (y / 50.0);
    // Roof line of the far blocks.
    int32_t block = int32_t(std::floor(x / 9.0));
    // Blocks are 9 units wide with hashed roof lines between y = 8 and 18.
    double roof = 8.0 + 10.0 * hashUnit(block, 0, 0, 95);
    if (y > roof && y < L::Horizon) {
        v = 0.055;
        int32_t wx = int32_t(std::floor(x / 2.2)), wy = int32_t(std::floor(y / 3.0));
        double fxw = x / 2.2 - wx, fyw = y / 3.0 - wy;
        // Window cells are 2.2 by 3.0 units; about one in five is lit, and none within 5 units of
        // the horizon.
        if (fxw > 0.3 && fxw < 0.75 && fyw > 0.35 && fyw < 0.8 && y < L::Horizon - 5.0 &&
            hashUnit(wx, wy, 1, 95) > 0.8)
            v = 0.16 + 0.08 * hashUnit(wx, wy, 2, 95);
        v = mix(v, 0.12, 0.45);   // mist in front of them
    }
    return v + umbrellaLight(x, y);
}

std::vector<uint8_t> umbrellaPicture()
{
    using L = UmbrellaLayout;
    const int ss = 4, w = PictureW * ss, h = PictureH * ss;
    Canvas big = makeCanvas(w, h, 0.0);
    for (int py = 0; py < h; py++)
        for (int px = 0; px < w; px++) {
            // Dividing by ss gives picture units at each subpixel centre.
            double x = (px + 0.5) / ss, y = (py + 0.5) / ss;
            double v;
            if (umbrellaSilhouette(x, y)) {
                // Edges turned to the lamp catch a thin rim of light.
                double lx = L::LampX - x, ly = L::LampY - y;
                double ll = std::sqrt(lx * lx + ly * ly);
                // A step of 0.5 towards the lamp leaving the silhouette marks an edge facing the
                // lamp.
                bool rim = !umbrellaSilhouette(x + lx / ll * 0.5, y + ly / ll * 0.5);
                v = 0.015 + (rim ? 0.5 * std::exp(-ll / 25.0) : 0.0);
            } else if (y < L::Horizon) {
                v = umbrellaBackground(x, y);
            } else {
                // Wet paving: a pool of lamp light and a rippled mirror image,
                // smeared downwards.
                double ripple = (valueNoise2(x * 0.9, y * 2.5, 96) - 0.5) * 1.4;
                double refl = 0.0;
                for (int k = 0; k < 4; k++) {
                    // The street is mirrored about the horizon; each of the four taps moves
                    // further as the distance below the horizon grows, smearing the reflection
                    // downwards.
                    double my = 2.0 * L::Horizon - y - k * 0.9 * (y - L::Horizon) / 8.0;
                    // The figure is mirrored about its feet, and its reflection darkens only
                    // pixels below the feet.
                    double fy = 2.0 * L::FeetY - y - k * 0.4;
                    double mx = x + ripple;
                    double s = umbrellaSilhouette(mx, fy) && y > L::FeetY ? 0.01 : umbrellaBackground(mx, my);
                    refl += 0.25 * s;
                }
                // The lamp's pool is an ellipse centred below it at y = 40, 22 units wide and 5
                // tall.
                double pdx = (x - L::LampX) / 22.0, pdy = (y - 40.0) / 5.0;
                double pool = 0.3 * std::exp(-(pdx * pdx + pdy * pdy));
                v = 0.03 + pool + 0.6 * refl;
                // Rings where the drops land, bright only in the light.
                double gx = x / 3.0, gy = y / 1.2;
                int32_t cx = int32_t(std::floor(gx)), cy = int32_t(std::floor(gy));
                double ox = gx - cx - 0.5, oy = gy - cy - 0.5;
                double rr = std::sqrt(ox * ox + oy * oy);
                double ringR = 0.15 + 0.25 * hashUnit(cx, cy, 0, 97);
                v += pool * 0.8 * std::exp(-((rr - ringR) / 0.05) * ((rr - ringR) / 0.05));
            }
            big.pixels[size_t(py) * size_t(w) + size_t(px)] = v;
        }
    // Rain: slanting streaks that show only where the lamps light them.
    for (int i = 0; i < 500; i++) {
        // Streaks are laid out in supersampled pixels, with starts running 20 pixels past each
        // side so slanted streaks can enter from the edges.
        double sx = hashUnit(i, 0, 0, 98) * (w + 40) - 20;
        double sy = hashUnit(i, 1, 0, 98) * h;
        double len = 20.0 + 28.0 * hashUnit(i, 2, 0, 98);
        double a = 0.5 + 0.5 * hashUnit(i, 3, 0, 98);
        for (int j = 0; j < int(len); j++) {
            // Each streak moves 0.14 pixel right per pixel down.
            double fx = sx + 0.14 * j, fy = sy + j;
            int ix = int(std::floor(fx)), iy = int(std::floor(fy));
            // Streaks stop 2 units below the feet line so the rain does not cover the near
            // pavement.
            if (ix < 0 || ix >= w || iy < 0 || iy >= h || fy / ss > L::FeetY + 2.0)
                continue;
            double lit = umbrellaLight(fx / ss, fy / ss);
            // The sine makes each streak fade in and out along its length.
            double along = std::sin(Pi * (j + 0.5) / len);
            // Rain is added on top of the scene and is brightest where the lamp light falls.
            big.pixels[size_t(iy) * size_t(w) + size_t(ix)] += a * along * (0.03 + 1.1 * lit);
        }
    }
    return finish(big, ss, 0.8);
}

// --- picture 5: two faces in profile, close, about to speak ---

std::vector<uint8_t> profilesPicture()
{
    HeadLights lights;
    lights.key = normalize(Vec3{0.0, 0.8, 0.6});
    lights.keyLevel = 0.9;
    lights.rim = normalize(Vec3{0.0, 0.3, -1.0});
    lights.rimLevel = 0.5;
    lights.ambient = 0.05;
    MarchCamera cam = lookAt({0.0, -0.1, 9.0}, {0.0, -0.2, 0.0}, 14.0, double(PictureW) / PictureH);
    // The two heads stand at x = ±1.12, turned by ±90 degrees to face each other, with slightly
    // different tilts.
    HeadPose poses[2] = {{{-1.12, 0.0, 0.0}, Pi / 2.0, -0.05, 1.0, true},
                         {{1.12, -0.06, 0.0}, -Pi / 2.0, 0.08, 1.0, true}};
    // renderHeads already downsamples the 4x samples, so only the gamma and quantisation of finish
    // are applied here.
    Canvas img = renderHeads(PictureW, PictureH, 4, cam, poses, 2, lights, 0.0);
    for (double& v : img.pixels)
        v = std::pow(clamp01(v), 0.8);
    return quantise(img, PictureMaxLevel, false);
}

}   // namespace

std::vector<uint8_t> buildPictures()
{
    std::vector<uint8_t> out;
    // Pictures are simply concatenated, so picture n starts at n x PictureW x PictureH, the layout
    // previewPictures reads back.
    auto add = [&](const std::vector<uint8_t>& p) { out.insert(out.end(), p.begin(), p.end()); };
    add(eyePicture());
    add(buildStreetPicture(PictureW, PictureH, PictureMaxLevel));
    add(ripplePicture());
    add(windowPicture());
    add(umbrellaPicture());
    add(profilesPicture());
    return out;
}
