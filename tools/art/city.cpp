/*
 * Renders two greyscale city pictures by casting one ray per sample into a canvas three times the
 * output size. traceCity walks the unit-cell street grid, asks blockAt for the block in each cell
 * and tests it with hitBox, falling back to the ground plane. Each picture then shades the hit,
 * mixes in distance fog, adds rain streaks, box-filters down and quantises to levels 0..63. Every
 * block property is re-derived from hashes of its cell and the plan's seed, so nothing is stored
 * between rays.
 */
#include "tools/art/city.h"

#include "base/mathlib.h"
#include "tools/art/canvas.h"
#include "tools/art/march.h"

// The city is also drawn at start-up by the packed program, so it uses only
// the program's own exponential, power and sine: the same bytes everywhere.
namespace {

// Tangent of half a vertical field of view given in degrees.
double tanHalfFov(double degrees)
{
    // Degrees times pi/360 is half the angle in radians; 50 degrees gives 0.436 rad, tangent about
    // 0.466.
    double a = degrees * (3.14159265358979323846 / 360.0);
    return mathSin(a) / mathCos(a);
}

// How the blocks are laid out: one block per unit cell, streets between.
struct CityPlan {
    // Seeds every per-cell hash, so the same seed always rebuilds the same city.
    uint32_t seed;
    int avenue;          // cell column left open for an avenue (or a large value for none)
    int shore;           // rows below this are open water
    int depth;           // rows of blocks from the shore on
    // traceCity also uses it to bound the tallest block at 5.5 times this value; the largest
    // height factor is 0.35 + 1.5 + 3.6 = 5.45.
    double heightScale;
    double windowScale;  // size of the window grid
};

// Axis-aligned footprint in world units; hitBox gives every box a bottom at y = -1 and a top at
// height.
struct Block {
    double x0, x1, z0, z1, height;
    // Seeds the per-building hashes for shading and windows.
    uint32_t id;
    bool present;
};

Block blockAt(const CityPlan& plan, int i, int k)
{
    Block b{};
    b.id = hash3(i, k, 0, plan.seed);
    // A cell holds a block only off the avenue column, within rows shore to shore + depth - 1, and
    // where hash lane 1 exceeds 0.08, about 92% of such cells.
    b.present = i != plan.avenue && k >= plan.shore && k < plan.shore + plan.depth &&
                hashUnit(i, k, 1, plan.seed) > 0.08;
    double r = hashUnit(i, k, 2, plan.seed);
    // Roughly one cell in ten becomes a tower, adding 1.6 to 3.6 to the height factor.
    double tower = hashUnit(i, k, 3, plan.seed) > 0.9 ? 1.6 + 2.0 * hashUnit(i, k, 4, plan.seed) : 0.0;
    b.height = plan.heightScale * (0.35 + 1.5 * r * r + tower);
    // The same inset serves the low-x and high-z sides; each side ends 0.1 to 0.2 inside the cell,
    // except the low-z side at 0.1 to 0.18, so neighbouring blocks always leave a street of at
    // least 0.2.
    double inset = 0.1 + 0.1 * hashUnit(i, k, 5, plan.seed);
    b.x0 = i + inset;
    b.x1 = i + 1 - 0.1 - 0.1 * hashUnit(i, k, 6, plan.seed);
    b.z0 = k + 0.1 + 0.08 * hashUnit(i, k, 7, plan.seed);
    b.z1 = k + 1 - inset;
    return b;
}

enum HitKind { Miss, Building, Ground };

struct Hit {
    HitKind kind;
    double t;
    Vec3 normal;
    Block block;
};

// Ray against one box; on a hit inside [tMin, tMax] fills t and the normal.
bool hitBox(const Block& b, Vec3 ro, Vec3 rd, double tMin, double tMax, double& t, Vec3& n)
{
    // Slab test: lo and hi shrink to the part of the ray inside all three pairs of planes.
    double lo = tMin, hi = tMax;
    Vec3 nLo{0, 0, 0};
    const double mins[3] = {b.x0, -1.0, b.z0}, maxs[3] = {b.x1, b.height, b.z1};
    const double o[3] = {ro.x, ro.y, ro.z}, d[3] = {rd.x, rd.y, rd.z};
    for (int a = 0; a < 3; a++) {
        // A ray parallel to this axis is either always inside this slab or never.
        if (std::fabs(d[a]) < 1e-12) {
            if (o[a] < mins[a] || o[a] > maxs[a])
                return false;
            continue;
        }
        double t1 = (mins[a] - o[a]) / d[a], t2 = (maxs[a] - o[a]) / d[a];
        // Outward normal of the entered face: with positive direction the ray enters through the
        // min plane (-1); after the swap it enters through the max plane (+1).
        double sign = -1.0;
        if (t1 > t2) {
            double s = t1;
            t1 = t2;
            t2 = s;
            sign = 1.0;
        }
        // Only a strictly later entry replaces lo, so the kept normal belongs to the last slab
        // entered, the face actually struck.
        if (t1 > lo) {
            lo = t1;
            nLo = Vec3{a == 0 ? sign : 0.0, a == 1 ? sign : 0.0, a == 2 ? sign : 0.0};
        }
        if (t2 < hi)
            hi = t2;
        if (lo > hi)
            return false;
    }
    // nLo stays zero whenever lo never rose above tMin, which also covers an entry exactly at
    // tMin.
    if (nLo.x == 0 && nLo.y == 0 && nLo.z == 0)
        return false;   // started inside
    t = lo;
    n = nLo;
    return true;
}

// Walks the street grid cell by cell until a block or the ground is hit.
Hit traceCity(const CityPlan& plan, Vec3 ro, Vec3 rd, double tMax)
{
    // Defaults to a miss at tMax; only a block hit returns early from the loop.
    Hit hit{Miss, tMax, {0, 1, 0}, {}};
    // The ground is the plane y = 0; level or rising rays never reach it.
    double tGround = rd.y < 0.0 ? -ro.y / rd.y : 1e30;
    int i = int(std::floor(ro.x)), k = int(std::floor(ro.z));
    int stepX = rd.x > 0 ? 1 : -1, stepZ = rd.z > 0 ? 1 : -1;
    // Parametric length of one whole cell per axis; 1e30 on an axis the ray does not move along,
    // so that axis never steps.
    double dx = std::fabs(rd.x) > 1e-12 ? std::fabs(1.0 / rd.x) : 1e30;
    double dz = std::fabs(rd.z) > 1e-12 ? std::fabs(1.0 / rd.z) : 1e30;
    // Parameter of the first grid line crossed; ro.x 0.5 with rd.x 0.2 gives (1 - 0.5) / 0.2 =
    // 2.5.
    double nextX = std::fabs(rd.x) > 1e-12 ? ((rd.x > 0 ? i + 1 : i) - ro.x) / rd.x : 1e30;
    double nextZ = std::fabs(rd.z) > 1e-12 ? ((rd.z > 0 ? k + 1 : k) - ro.z) / rd.z : 1e30;
    double tCell = 0.0;
    const double maxHeight = plan.heightScale * 5.5;
    const double farZ = plan.shore + plan.depth;
    // Visits at most 400 cells.
    for (int step = 0; step < 400 && tCell < tMax; step++) {
        if (tCell > tGround)
            break;
        // A non-descending ray above the tallest possible block can hit nothing further.
        if (rd.y >= 0.0 && ro.y + rd.y * tCell > maxHeight)
            break;
        // Only rays moving towards +z are cut off past the last row of blocks.
        if (rd.z > 0.0 && ro.z + rd.z * tCell > farZ)
            break;
        // The box test is limited to this cell's stretch of the ray, which suffices because each
        // block lies wholly inside its cell.
        double tExit = nextX < nextZ ? nextX : nextZ;
        Block b = blockAt(plan, i, k);
        double t;
        Vec3 n;
        // t < tGround discards box faces below the street, since boxes reach down to y = -1.
        if (b.present && hitBox(b, ro, rd, tCell, tExit, t, n) && t < tGround && t < tMax) {
            hit = Hit{Building, t, n, b};
            return hit;
        }
        tCell = tExit;
        // On a tie the ray steps in z.
        if (nextX < nextZ) {
            nextX += dx;
            i += stepX;
        } else {
            nextZ += dz;
            k += stepZ;
        }
    }
    // Reached after the loop ends by any cut-off, including the step cap; the ground still counts
    // if it lies within tMax.
    if (tGround < tMax)
        hit = Hit{Ground, tGround, {0, 1, 0}, {}};
    return hit;
}

// Window grid on a facade: 1 in the middle of a lit window, 0 on the wall;
// unlit panes come back as a negative value (dark glass).
double windowLight(const Block& b, Vec3 p, Vec3 n, double litShare, double scale)
{
    // Facades facing along x run along z, so they use z as the horizontal window coordinate;
    // others use x.
    double u = n.x != 0.0 ? p.z : p.x;
    // windowScale 2 doubles both floor height and column width.
    double floorH = 0.07 * scale, colW = 0.055 * scale;
    double fy = p.y / floorH, fu = u / colW;
    double ry = fy - std::floor(fy), ru = fu - std::floor(fu);
    // Only the centre of each cell is glass: 30% to 85% up each floor and the middle 60% of each
    // column; the top 0.05 below the roof stays plain.
    if (ry < 0.3 || ry > 0.85 || ru < 0.2 || ru > 0.8 || p.y > b.height - 0.05)
        return 0.0;
    int32_t row = int32_t(std::floor(fy)), col = int32_t(std::floor(fu));
    // Numbers the four facades 1 to 4 so each has its own window pattern.
    uint32_t face = n.x > 0 ? 1 : (n.x < 0 ? 2 : (n.z > 0 ? 3 : 4));
    double r = hashUnit(row, col, int32_t(face), b.id);
    // Whole floors tend to be lit together.
    double floorBias = hashUnit(row, int32_t(face), 9, b.id);
    // Raising litShare lights more panes; the test mixes 60% pane hash with 40% floor hash.
    if (r * 0.6 + floorBias * 0.4 < litShare)
        return 0.6 + 0.4 * hashUnit(row, col, 11, b.id);
    return -1.0;
}

// Slanting rain streaks over a canvas: values pulled towards level.
void addRain(Canvas& c, uint32_t seed, int count, double slant, double minLen, double maxLen,
             double level, double strength, const std::vector<bool>* skip)
{
    for (int s = 0; s < count; s++) {
        // Starts up to 20 pixels beyond each side so slanted streaks also enter from the edges.
        double x = hashUnit(s, 0, 0, seed) * (c.width + 40) - 20;
        double y = hashUnit(s, 1, 0, seed) * c.height;
        double len = mix(minLen, maxLen, hashUnit(s, 2, 0, seed));
        double a = strength * (0.4 + 0.6 * hashUnit(s, 3, 0, seed));
        // The length is truncated; a streak shorter than one pixel draws nothing.
        int steps = int(len);
        for (int j = 0; j < steps; j++) {
            double py = y + j, px = x + slant * j;
            int ix = int(std::floor(px)), iy = int(std::floor(py));
            // ix + 1 is checked because each step also writes the column to the right.
            if (ix < 0 || iy < 0 || ix + 1 >= c.width || iy >= c.height)
                continue;
            // Fade in and out along the streak, spread across two columns.
            double along = mathSin(3.14159265358979 * (j + 0.5) / steps);
            double fx = px - ix;
            for (int e = 0; e < 2; e++) {
                int xx = ix + e;
                size_t idx = size_t(iy) * size_t(c.width) + size_t(xx);
                if (skip && (*skip)[idx])
                    continue;
                // Splits by the fractional x; fx 0.25 gives weights 0.75 and 0.25 times a times
                // along.
                double w = a * along * (e == 0 ? 1.0 - fx : fx);
                c.pixels[idx] = mix(c.pixels[idx], level, w);
            }
        }
    }
}

}   // namespace

// Picture one: a wet street seen from the open avenue, fogged towards white, with pixels whose
// samples all missed set to 255.
std::vector<uint8_t> buildImage1()
{
    const int ss = 3, w = FullWidth * ss, h = FullHeight * ss;
    // Avenue column 0 stays open and rows -1000 to 999 are filled, so the camera at x 0.5 stands
    // in the avenue.
    CityPlan plan{0x5eed1u, 0, -1000, 2000, 1.0, 1.0};
    MarchCamera cam = lookAtTan({0.5, 0.55, -2.0}, {0.5, 0.75, 10.0}, tanHalfFov(50.0), double(FullWidth) / FullHeight);
    const Vec3 sun = normalize(Vec3{-0.6, 0.5, -0.4});
    // A hit at t = 10 keeps exp(-1.1), about a third, of its own shade.
    const double fog = 0.11;
    Canvas big = makeCanvas(w, h, 1.0);
    // Marks samples whose primary ray missed; rain skips them and the final pass reads them.
    std::vector<bool> sky(size_t(w) * size_t(h), false);

    // Takes itself as self so it can shade the reflected hit; passing allowReflect false there
    // stops after one bounce.
    auto surface = [&](const Hit& hit, Vec3 p, Vec3 rd, bool allowReflect, auto& self) -> double {
        if (hit.kind == Miss)
            return 1.0;
        double v;
        if (hit.kind == Building) {
            double albedo = 0.22 + 0.2 * hashUnit(int32_t(hit.block.id & 0xffff), 0, 1, 7);
            double light = 0.45 + 0.35 * clamp01(dot(hit.normal, sun)) + 0.2 * hit.normal.y;
            v = albedo * light;
            // Only vertical faces get windows; roofs keep the plain lit albedo.
            if (hit.normal.y == 0.0) {
                double win = windowLight(hit.block, p, hit.normal, 0.22, plan.windowScale);
                if (win > 0.0)
                    v = 0.55 + 0.4 * win;
                else if (win < 0.0)
                    v *= 0.55;
                // Darker towards the street.
                v *= 0.55 + 0.45 * smoothstep(0.0, 0.6, p.y);
            }
        } else {
            // Wet street: dark asphalt with a mirror in the puddles.
            double puddle = smoothstep(0.4, 0.7, fbm2(p.x * 3.0, p.z * 1.2, 3, 21));
            // Ripples fade out inside puddles, so puddles give a sharper mirror.
            double ripple = (valueNoise2(p.x * 40.0, p.z * 12.0, 5) - 0.5) * 0.04 * (1.0 - puddle);
            Vec3 n = normalize(Vec3{ripple, 1.0, ripple * 0.5});
            double base = 0.06 + 0.04 * fbm2(p.x * 9.0, p.z * 9.0, 2, 8);
            v = base;
            if (allowReflect) {
                Vec3 r = reflect(rd, n);
                // Starts the bounce just off the street surface.
                Vec3 q = p + r * 0.001;
                Hit rh = traceCity(plan, q, r, 60.0);
                double refl = self(rh, q + r * rh.t, r, false, self);
                // A reflected miss is fogged as if it had travelled the full 60 units.
                double rt = rh.kind == Miss ? 60.0 : rh.t;
                refl = mix(refl, 1.0, 1.0 - mathExp(-rt * fog));
                double cosi = clamp01(-dot(rd, n));
                // Reflection grows with the fifth power of 1 - cos, from 0.25 head-on towards 1 at
                // grazing angles.
                double fresnel = 0.25 + 0.75 * mathPow(1.0 - cosi, 5.0);
                // Inside a puddle the mix tends to 0.85 whatever the angle.
                double k = mix(0.35 + fresnel * 0.45, 0.85, puddle);
                v = mix(base, refl, k);
            }
        }
        return v;
    };

    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            Vec3 rd = cameraRay(cam, (x + 0.5) / w, (y + 0.5) / h);
            Hit hit = traceCity(plan, cam.position, rd, 80.0);
            size_t idx = size_t(y) * size_t(w) + size_t(x);
            if (hit.kind == Miss) {
                sky[idx] = true;
                continue;
            }
            Vec3 p = cam.position + rd * hit.t;
            double v = surface(hit, p, rd, true, surface);
            // Primary hits fade towards white with distance.
            big.pixels[idx] = mix(v, 1.0, 1.0 - mathExp(-hit.t * fog));
        }
    // Rain is pulled towards 0.85 and never touches sky samples.
    addRain(big, 0x4a1u, 700, 0.18, 10, 30, 0.85, 0.35, &sky);

    // Box filter down; a pixel whose every sample saw open sky is background.
    std::vector<uint8_t> out(size_t(FullWidth) * FullHeight);
    Canvas small = downsample(big, ss);
    // quantise clamps to 0..63, so 255 can only mean background.
    std::vector<uint8_t> q = quantise(small, 63, false);
    for (int y = 0; y < FullHeight; y++)
        for (int x = 0; x < FullWidth; x++) {
            bool allSky = true;
            for (int j = 0; j < ss; j++)
                for (int i = 0; i < ss; i++)
                    allSky = allSky && sky[size_t(y * ss + j) * size_t(w) + size_t(x * ss + i)];
            size_t idx = size_t(y) * FullWidth + size_t(x);
            out[idx] = allSky ? 255 : q[idx];
        }
    return out;
}

// Picture two: a harbour at night with blocks in rows 4 to 9, no avenue, lamps along the quay and
// water that reflects the scene.
std::vector<uint8_t> buildImage2()
{
    const int ss = 3, w = FullWidth * ss, h = FullHeight * ss;
    CityPlan plan{0xc17e5u, 1000000, 4, 6, 0.9, 2.0};
    MarchCamera cam = lookAtTan({0.0, 0.3, -10.0}, {0.0, 1.25, 14.0}, tanHalfFov(36.0), double(FullWidth) / FullHeight);
    const double haze = 0.03;
    // The quay along the shore, with a row of lamps on its edge.
    const double quayZ = plan.shore + 0.05, lampY = 0.22, lampGap = 0.6;

    // Glow fades with elevation; rd.y 0.2 gives e 0.5 and glow 0.3 times exp(-1.75), about 0.052.
    auto skyLevel = [&](Vec3 rd) {
        double e = clamp01(rd.y * 2.5);
        double glow = 0.3 * mathExp(-e * 3.5);
        double k = 3.0 / (rd.y + 0.12);   // clouds on a plane above the city
        double cloud = fbm2(rd.x * k * 0.5, rd.z * k * 0.25, 5, 33);
        return 0.03 + glow * (0.5 + cloud) + 0.08 * smoothstep(0.45, 0.8, cloud);
    };
    auto building = [&](const Hit& hit, Vec3 p) -> double {
        double v = 0.045 + 0.03 * hashUnit(int32_t(hit.block.id & 0xffff), 0, 1, 9);
        if (hit.normal.y == 0.0) {
            double win = windowLight(hit.block, p, hit.normal, 0.28, plan.windowScale);
            if (win > 0.0)
                v = 0.5 + 0.5 * win;
        } else {
            v = 0.07;
        }
        return v;
    };
    // Light the lamps add along a ray that travels tLimit before it hits something.
    auto lampGlow = [&](Vec3 ro, Vec3 rd, double tLimit) -> double {
        if (rd.z <= 0.0)
            return 0.0;
        // Lamps sit in the plane z = quayZ at height lampY, one every lampGap along x.
        double t = (quayZ - ro.z) / rd.z;
        // The 0.05 tolerance keeps lamps standing just behind the hit point.
        if (t <= 0.0 || t > tLimit + 0.05)
            return 0.0;
        Vec3 q = ro + rd * t;
        // Nearest lamp centre: q.x 1.0 gives floor(1.667) = 1, so lx = 1.5 times 0.6 = 0.9.
        double lx = (std::floor(q.x / lampGap) + 0.5) * lampGap;
        // Dividing by t keeps lamp size constant in angle, whatever the distance.
        double dx = (q.x - lx) / t, dy = (q.y - lampY) / t;   // angular distance
        double d = std::sqrt(dx * dx + dy * dy);
        // A tight Gaussian core plus a wider exponential halo.
        return 1.2 * mathExp(-(d * d) / (0.0016 * 0.0016)) + 0.2 * mathExp(-d / 0.006);
    };
    auto scene = [&](Vec3 ro, Vec3 rd, Hit& hit) -> double {
        hit = traceCity(plan, ro, rd, 120.0);
        double v;
        double tEnd = hit.kind == Miss ? 1e9 : hit.t;
        if (hit.kind == Miss) {
            v = skyLevel(rd);
        } else {
            Vec3 p = ro + rd * hit.t;
            if (hit.kind == Building)
                v = building(hit, p);
            else if (p.z > quayZ - 0.15)
                v = 0.06;   // the quay's top and wall
            else
                v = -1.0;   // water: the caller reflects
        }
        // Negative values mark water; their light comes from the caller's reflected rays, which
        // reach scene and gain lamp glow there.
        if (v >= 0.0)
            v += lampGlow(ro, rd, tEnd);
        return v;
    };

    Canvas big = makeCanvas(w, h, 0.0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            Vec3 rd = cameraRay(cam, (x + 0.5) / w, (y + 0.5) / h);
            Hit hit;
            double v = scene(cam.position, rd, hit);
            if (v < 0.0) {
                // Harbour water: ripples mostly across the view, so every
                // light smears into a long vertical streak.
                Vec3 p = cam.position + rd * hit.t;
                double nx = (fbm2(p.x * 0.8, p.z * 6.0, 3, 41) - 0.5) * 0.008;
                double nz = (fbm2(p.x * 0.8 + 7.0, p.z * 6.0, 3, 43) - 0.5) * 0.03;
                double refl = 0.0, fresnel = 0.0;
                // Six normals tilted in z from -0.0125 to +0.0125 around nz are averaged, smearing
                // each reflection vertically.
                for (int s = 0; s < 6; s++) {
                    double jz = (double(s) - 2.5) * 0.005 + nz;
                    Vec3 n = normalize(Vec3{nx, 1.0, jz});
                    Vec3 r = reflect(rd, n);
                    Hit rh;
                    refl += scene(p + r * 0.001, r, rh) * (1.0 / 6.0);
                    fresnel += (0.3 + 0.7 * mathPow(1.0 - clamp01(-dot(rd, n)), 5.0)) * (1.0 / 6.0);
                }
                // The average is clamped to 0..1.5 before scaling.
                v = 0.01 + 1.3 * clampTo(refl, 0.0, 1.5) * fresnel;
            }
            if (hit.kind != Miss)
                v = mix(v, 0.16, 1.0 - mathExp(-hit.t * haze));
            big.pixels[size_t(y) * size_t(w) + size_t(x)] = v;
        }
    addRain(big, 0x9b2u, 500, 0.12, 10, 30, 0.35, 0.22, nullptr);
    Canvas small = downsample(big, ss);
    for (double& v : small.pixels)
        v = mathPow(clamp01(v), 0.85);
    return quantise(small, 63, false);
}
