// A city street at night in the rain, seen from the left lane: two uneven
// rows of facades with lit windows and shop fronts, a few lamps on the right
// pavement, a car's tail lights ahead, a passer-by against a shop window, all
// fading into the haze and mirrored in the wet road. Everything is traced
// against planes and boxes, so it is exact and quick.
#include "tools/art/city.h"

#include "tools/art/canvas.h"
#include "tools/art/march.h"

namespace {

constexpr uint32_t StreetSeed = 0x57ee7u;
constexpr double RoadHalf = 4.0;             // kerbs at x = -4 and 4
constexpr double FacadeX[2] = {-5.6, 5.4};   // left and right building lines
constexpr double StreetEnd = 170.0;
constexpr double Haze = 0.028;
constexpr double HazeLevel = 0.14;
constexpr double LampHeight = 5.4;

// One building along a side of the street.
struct Facade {
    double z0, z1, height, wall, litShare;
    bool gap;       // a side street: nothing until the far wall behind
    bool shopLit;   // the ground floor is a lit shop window
    uint32_t id;
};

struct Light {
    Vec3 position;
    double level, size;
};

struct Street {
    std::vector<Facade> facades[2];
    std::vector<Light> lights;
    std::vector<double> lampZ;   // lamp posts on the right pavement
};

Street makeStreet()
{
    Street s;
    for (int side = 0; side < 2; side++) {
        double z = -5.0;
        for (int i = 0; z < StreetEnd; i++) {
            Facade f{};
            f.id = hash3(i, side, 0, StreetSeed);
            f.z0 = z;
            f.z1 = z + 7.0 + 9.0 * hashUnit(i, side, 1, StreetSeed);
            double r = hashUnit(i, side, 2, StreetSeed);
            f.height = 8.0 + 20.0 * r * r;
            f.wall = 0.035 + 0.04 * hashUnit(i, side, 3, StreetSeed);
            f.litShare = 0.3 + 0.3 * hashUnit(i, side, 4, StreetSeed);
            f.shopLit = hashUnit(i, side, 5, StreetSeed) > (side == 0 ? 0.35 : 0.6);
            // A cross street on the right, a narrow lane on the left further on.
            f.gap = (side == 1 && i == 3) || (side == 0 && i == 6);
            if (f.gap)
                f.z1 = z + (side == 1 ? 9.0 : 5.0);
            s.facades[side].push_back(f);
            z = f.z1;
        }
    }
    // The shop front behind the passer-by stays lit.
    for (Facade& f : s.facades[0])
        if (f.z0 <= 11.0 && f.z1 > 11.0)
            f.shopLit = true, f.gap = false;
    for (double z = 8.0; z < 120.0; z += 19.0)
        s.lampZ.push_back(z);
    for (double z : s.lampZ)
        s.lights.push_back({{RoadHalf + 0.4 - 1.1, LampHeight - 0.1, z}, 1.0, 1.0});
    // Tail lights of the car ahead, headlights of one coming the other way.
    s.lights.push_back({{1.15, 0.9, 19.9}, 0.9, 0.7});
    s.lights.push_back({{2.55, 0.9, 19.9}, 0.9, 0.7});
    s.lights.push_back({{-2.9, 0.7, 70.0}, 0.8, 0.9});
    s.lights.push_back({{-1.6, 0.7, 70.0}, 0.8, 0.9});
    return s;
}

const Facade* facadeAt(const Street& s, int side, double z)
{
    for (const Facade& f : s.facades[side])
        if (z >= f.z0 && z < f.z1)
            return &f;
    return nullptr;
}

// Light falling on a point from the lamps (pools on the paving and walls).
double lampPool(const Street& s, Vec3 p)
{
    double sum = 0.0;
    for (double z : s.lampZ) {
        Vec3 d = Vec3{RoadHalf - 0.7, LampHeight, z} - p;
        double d2 = dot(d, d);
        sum += 5.0 * (d.y / std::sqrt(d2)) / d2;
    }
    return sum;
}

// A facade seen at p (on the plane of its side): windows, shop front, wall.
double facadeLevel(const Street& s, const Facade& f, Vec3 p, int side)
{
    double u = p.z - f.z0;
    double v = f.wall * (0.4 + lampPool(s, p));
    // Ground floor: a shop window with a lit interior, or a dark door front.
    if (p.y < 3.6) {
        bool inPane = p.y > 0.5 && p.y < 3.0 && u > 0.6 && u < (f.z1 - f.z0) - 0.6;
        int32_t bay = int32_t(std::floor(u / 2.4));
        if (inPane && f.shopLit && hashUnit(bay, 0, 5, f.id) > 0.35) {
            double mullion = std::fabs(std::fmod(u, 2.4) - 1.2) > 1.1 ? 0.4 : 1.0;
            return (0.2 + 0.25 * hashUnit(bay, 0, 6, f.id) + 0.08 * (p.y / 3.0)) * mullion;
        }
        if (inPane)
            return 0.02;
        return v;
    }
    if (p.y > f.height - 0.8)
        return v * 0.8;   // cornice
    double fy = (p.y - 4.0) / 3.4, fu = (u - 0.4) / 2.6;
    if (fy < 0.0 || fu < 0.0 || fu > std::floor((f.z1 - f.z0 - 0.8) / 2.6))
        return v;
    double ry = fy - std::floor(fy), ru = fu - std::floor(fu);
    if (ry < 0.15 || ry > 0.8 || ru < 0.15 || ru > 0.85)
        return v;
    int32_t row = int32_t(std::floor(fy)), col = int32_t(std::floor(fu));
    double r = hashUnit(row, col, 7 + side, f.id);
    double floorBias = hashUnit(row, 0, 9, f.id);
    if (r * 0.55 + floorBias * 0.45 < f.litShare) {
        double level = 0.35 + 0.5 * hashUnit(row, col, 11, f.id);
        // A curtain or a lamp inside makes some panes uneven.
        return level * (0.8 + 0.2 * std::sin(ru * 9.0 + r * 20.0));
    }
    return 0.012;
}

struct Sample {
    double t, level;
};

// What a ray sees before the road: facades, the far walls of the side
// streets, lamp posts, the car, the passer-by, or the sky.
Sample traceAbove(const Street& s, Vec3 o, Vec3 d)
{
    Sample best{1e9, 0.0};
    int side = d.x < 0.0 ? 0 : 1;
    if (std::fabs(d.x) > 1e-9) {
        double t = (FacadeX[side] - o.x) / d.x;
        Vec3 p = o + d * t;
        if (t > 0.0 && p.z < StreetEnd && p.y > -0.5) {
            const Facade* f = facadeAt(s, side, p.z);
            if (f && !f->gap && p.y < f->height) {
                best = {t, facadeLevel(s, *f, p, side)};
            } else if (f && f->gap) {
                // Down the side street: a dim wall far back.
                double tb = (FacadeX[side] + (side ? 18.0 : -18.0) - o.x) / d.x;
                Vec3 q = o + d * tb;
                if (q.y < 14.0 && q.y > -0.5) {
                    double w = hashUnit(int32_t(std::floor(q.z / 1.8)), int32_t(std::floor(q.y / 2.6)), 13, StreetSeed);
                    bool window = std::fmod(q.z, 1.8) > 0.6 && std::fmod(q.y, 2.6) > 1.0 && q.y > 3.0;
                    best = {tb, window && w > 0.7 ? 0.35 : 0.03};
                }
            }
        }
    }
    // Lamp posts: thin dark poles with an arm over the road.
    for (double z : s.lampZ) {
        double px = RoadHalf + 0.4;
        double dx = px - o.x, dz = z - o.z;
        double tp = (dx * d.x + dz * d.z) / (d.x * d.x + d.z * d.z);
        Vec3 p = o + d * tp;
        double mx = p.x - px, mz = p.z - z;
        if (tp > 0.0 && tp < best.t && mx * mx + mz * mz < 0.01 && p.y < LampHeight && p.y > 0.0)
            best = {tp, 0.015};
        if (std::fabs(d.z) > 1e-9) {
            double ta = (z - o.z) / d.z;
            Vec3 q = o + d * ta;
            if (ta > 0.0 && ta < best.t && q.x > px - 1.3 && q.x < px && std::fabs(q.y - LampHeight) < 0.07)
                best = {ta, 0.015};
        }
    }
    // The car ahead: a dark box in the right lane.
    if (d.z > 0.0) {
        double tc = (20.0 - o.z) / d.z;
        Vec3 q = o + d * tc;
        if (tc < best.t && q.x > 0.8 && q.x < 2.9 && q.y > 0.15 && q.y < 1.45) {
            double roofline = q.y > 1.05 && (q.x < 1.1 || q.x > 2.6) ? 1.0 : 0.0;
            if (roofline == 0.0)
                best = {tc, q.y > 1.05 ? 0.05 : 0.02};   // rear window catches a little light
        }
    }
    // The passer-by on the left pavement, in front of a shop window.
    if (d.z > 0.0) {
        double tf = (11.0 - o.z) / d.z;
        Vec3 q = o + d * tf;
        double cx = -5.3;
        double body = std::fabs(q.x - cx) / (0.26 - 0.08 * smoothstep(0.9, 0.0, q.y)) +
                      std::fabs(q.y - 0.72) / 0.75;
        double hx = q.x - cx - 0.03, hy = q.y - 1.62;
        bool head = hx * hx + hy * hy < 0.12 * 0.12;
        bool hat = std::fabs(q.x - cx - 0.03) < 0.2 && q.y > 1.7 && q.y < 1.74;
        if (tf < best.t && (body < 1.05 || head || hat) && q.y > 0.0)
            best = {tf, 0.01};
    }
    if (best.t > 1e8) {
        // Low clouds lit orange by the city, darker overhead.
        double e = d.y;
        best.level = 0.03 + 0.16 * std::exp(-e * 10.0);
    }
    return best;
}

// Glow of the lights seen along a ray that travels tLimit; spread widens
// the halos for the blurred reflections.
double lightGlow(const Street& s, Vec3 o, Vec3 d, double tLimit, double spread)
{
    double sum = 0.0;
    for (const Light& l : s.lights) {
        Vec3 to = l.position - o;
        double along = dot(to, d);
        if (along <= 0.0 || along > tLimit + 0.5)
            continue;
        Vec3 miss = to - d * along;
        double a = length(miss) / along;   // angle off the ray
        double core = 0.011 * l.size * spread;
        double fade = std::exp(-along * 0.025);
        sum += l.level * fade * (2.2 * std::exp(-(a * a) / (core * core)) + 0.35 * std::exp(-a / (0.045 * spread)));
    }
    return sum;
}

double withHaze(double v, double t) { return mix(v, HazeLevel, 1.0 - std::exp(-t * Haze)); }

}   // namespace

std::vector<uint8_t> buildStreetPicture(int width, int height, int maxLevel)
{
    const int ss = 4, w = width * ss, h = height * ss;
    Street street = makeStreet();
    MarchCamera cam = lookAt({-2.0, 1.7, -14.0}, {1.6, 3.4, 40.0}, 34.0, double(width) / height);

    Canvas big = makeCanvas(w, h, 0.0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            Vec3 rd = cameraRay(cam, (x + 0.5) / w, (y + 0.5) / h);
            Sample above = traceAbove(street, cam.position, rd);
            double tGround = rd.y < 0.0 ? -cam.position.y / rd.y : 1e9;
            double v;
            double tHit;
            if (tGround < above.t) {
                tHit = tGround;
                Vec3 p = cam.position + rd * tGround;
                bool pavement = std::fabs(p.x) > RoadHalf;
                bool kerb = std::fabs(std::fabs(p.x) - RoadHalf) < 0.1;
                double base = (pavement ? 0.035 : 0.02) * (0.5 + lampPool(street, p));
                if (kerb)
                    base *= 1.8;
                // Puddles mirror sharply, wet asphalt smears the mirror image
                // into streaks running towards the viewer.
                double puddle = smoothstep(0.45, 0.7, fbm2(p.x * 0.4, p.z * 0.12, 3, 21));
                double rough = pavement ? 0.08 : mix(0.06, 0.01, puddle);
                double refl = 0.0;
                const int taps = 5;
                for (int k = 0; k < taps; k++) {
                    double jz = (double(k) - 2.0) / 2.0 * rough +
                                (valueNoise2(p.x * 3.0, p.z * 0.7 + k * 3.1, 3) - 0.5) * rough;
                    Vec3 n = normalize(Vec3{0.0, 1.0, jz});
                    Vec3 r = reflect(rd, n);
                    if (r.y <= 0.0)
                        continue;
                    Vec3 q = p + r * 0.001;
                    Sample rs = traceAbove(street, q, r);
                    refl += (withHaze(rs.level, rs.t) + lightGlow(street, q, r, rs.t, 2.5)) / taps;
                }
                double fresnel = 0.2 + 0.8 * std::pow(1.0 - clamp01(-rd.y), 5.0);
                double wet = pavement ? 0.45 : 0.7 + 0.3 * puddle;
                v = base + refl * wet * (0.4 + 0.6 * fresnel);
            } else {
                tHit = above.t;
                v = above.level;
            }
            v = withHaze(v, tHit);
            v += lightGlow(street, cam.position, rd, tHit, 1.0);
            big.pixels[size_t(y) * size_t(w) + size_t(x)] = v;
        }

    // Rain: thin slanting streaks, brighter where they cross the light.
    for (int i = 0; i < 150; i++) {
        double sx = hashUnit(i, 0, 0, 0x51au) * (w + 40) - 20;
        double sy = hashUnit(i, 1, 0, 0x51au) * h;
        double len = 24.0 + 40.0 * hashUnit(i, 2, 0, 0x51au);
        double a = 0.12 + 0.2 * hashUnit(i, 3, 0, 0x51au);
        for (int j = 0; j < int(len); j++) {
            int px = int(std::floor(sx + 0.12 * j)), py = int(std::floor(sy + j));
            if (px < 0 || px >= w || py < 0 || py >= h)
                continue;
            double& c = big.pixels[size_t(py) * size_t(w) + size_t(px)];
            double along = std::sin(3.14159265358979 * (j + 0.5) / len);
            c += a * along * (0.12 + 0.5 * clamp01(c));
        }
    }

    Canvas small = downsample(big, ss);
    for (double& v : small.pixels)
        v = std::pow(clamp01(v), 0.75);
    return quantise(small, maxLevel, false);
}
