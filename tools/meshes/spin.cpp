// The spinning object: a rain cloud with four drops below it, cut out of a
// slab 134 units thick. Each outline is extruded: a front cap at z = -67, a
// back cap at z = 67 and a band of side faces, all wound outward so that the
// object shows a closed surface from every side.
//
// Counts: outlines of 43 + 4 x 9 = 79 points give 158 vertices; an outline
// of n points gives n - 2 triangles per cap and 2n side faces, 4n - 4 in all,
// so five outlines give 4 x 79 - 20 = 296 faces.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "builder.h"
#include "meshes.h"

namespace {

struct Point {
    double x, y;
};

constexpr double Pi = 3.14159265358979323846;
constexpr int CloudArcPoints = 36;   // 5 scallops of 7 steps over the top
constexpr int CloudBottomPoints = 7;
constexpr int DropPoints = 9;
constexpr int DropCount = 4;
constexpr int HalfDepth = 67;

// The cloud, drawn with y upward: a star-shaped outline round its middle,
// five round scallops over the top and a gently curved underside.
std::vector<Point> cloudOutline()
{
    std::vector<Point> p;
    const double cx = 0, cy = 150, rx = 430, ryTop = 250, ryBottom = 150;
    const double start = 8.0 * Pi / 180.0, end = Pi - start;
    const int scallops = 5, steps = 7;
    for (int i = 0; i < CloudArcPoints; i++) {
        double t = double(i) / (scallops * steps);
        double a = start + (end - start) * t;
        double bump = 1.0 + 0.30 * std::sin(Pi * std::fmod(t * scallops, 1.0));
        double crown = 1.0 + 0.10 * std::sin(a);
        p.push_back({cx + rx * std::cos(a) * bump, cy + ryTop * std::sin(a) * bump * crown});
    }
    for (int i = 1; i <= CloudBottomPoints; i++) {
        double a = end + (2.0 * Pi + start - end) * i / (CloudBottomPoints + 1);
        p.push_back({cx + rx * std::cos(a), cy + ryBottom * std::sin(a)});
    }
    return p;
}

// A drop with its point up: the point, then eight places round the bulb.
std::vector<Point> dropOutline(double cx, double cy, double r)
{
    std::vector<Point> p;
    p.push_back({cx, cy + 2.3 * r});
    const double from = 150.0, to = 390.0;
    for (int i = 0; i < DropPoints - 1; i++) {
        double a = (from + (to - from) * i / (DropPoints - 2)) * Pi / 180.0;
        p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return p;
}

double cross(const BuildVertex& o, const BuildVertex& a, const BuildVertex& b)
{
    return double(a.x - o.x) * (b.y - o.y) - double(a.y - o.y) * (b.x - o.x);
}

double signedArea(const std::vector<BuildVertex>& poly)
{
    double s = 0;
    for (size_t i = 0; i < poly.size(); i++) {
        const BuildVertex& a = poly[i];
        const BuildVertex& b = poly[(i + 1) % poly.size()];
        s += double(a.x) * b.y - double(b.x) * a.y;
    }
    return s / 2;
}

bool insideOrOn(const BuildVertex& p, const BuildVertex& a, const BuildVertex& b, const BuildVertex& c)
{
    return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
}

// Ear clipping of a simple polygon of positive area: triangles as index
// triples into the outline, each of positive area.
std::vector<int> triangulate(const std::vector<BuildVertex>& poly)
{
    std::vector<int> left(poly.size());
    for (size_t i = 0; i < poly.size(); i++)
        left[i] = int(i);
    std::vector<int> out;
    while (left.size() > 3) {
        bool clipped = false;
        const size_t n = left.size();
        for (size_t i = 0; i < n && !clipped; i++) {
            int a = left[(i + n - 1) % n], b = left[i], c = left[(i + 1) % n];
            if (cross(poly[a], poly[b], poly[c]) <= 0)
                continue;
            bool empty = true;
            for (int k : left)
                if (k != a && k != b && k != c && insideOrOn(poly[k], poly[a], poly[b], poly[c]))
                    empty = false;
            if (!empty)
                continue;
            out.insert(out.end(), {a, b, c});
            left.erase(left.begin() + long(i));
            clipped = true;
        }
        require(clipped, "outline cannot be triangulated");
    }
    out.insert(out.end(), {left[0], left[1], left[2]});
    return out;
}

} // namespace

void buildSpinMesh(MeshBuilder& mesh)
{
    std::vector<std::vector<Point>> outlines;
    outlines.push_back(cloudOutline());
    const double dropX[DropCount] = {-285, -95, 95, 285};
    const double dropY[DropCount] = {-290, -230, -330, -250};
    for (int i = 0; i < DropCount; i++)
        outlines.push_back(dropOutline(dropX[i], dropY[i], 58));

    // Scale the design so that its extremes land exactly on the slab's
    // bounds; y turns downward here, as on the screen.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const auto& o : outlines)
        for (const Point& p : o) {
            minX = std::fmin(minX, p.x);
            maxX = std::fmax(maxX, p.x);
            minY = std::fmin(minY, -p.y);
            maxY = std::fmax(maxY, -p.y);
        }
    std::vector<std::vector<BuildVertex>> polys;
    for (const auto& o : outlines) {
        std::vector<BuildVertex> poly;
        for (const Point& p : o) {
            int x = int(std::lround(-435.0 + (p.x - minX) * 870.0 / (maxX - minX)));
            int y = int(std::lround(-443.0 + (-p.y - minY) * 880.0 / (maxY - minY)));
            poly.push_back({x, y, 0});
        }
        if (signedArea(poly) < 0)
            poly = std::vector<BuildVertex>(poly.rbegin(), poly.rend());
        polys.push_back(poly);
    }

    // Front cap vertices first, then the back cap's in the same order.
    std::vector<int> front, back;
    for (const auto& poly : polys)
        for (const BuildVertex& v : poly)
            front.push_back(mesh.vertex(v.x, v.y, -HalfDepth));
    for (const auto& poly : polys)
        for (const BuildVertex& v : poly)
            back.push_back(mesh.vertex(v.x, v.y, HalfDepth));

    int base = 0;
    for (const auto& poly : polys) {
        const int n = int(poly.size());
        std::vector<int> tris = triangulate(poly);
        // Positive area in (x, y) points the normal to +z: the back cap keeps
        // that order, the front cap (facing -z) runs the other way.
        for (size_t t = 0; t < tris.size(); t += 3)
            mesh.triangle(front[base + tris[t]], front[base + tris[t + 2]], front[base + tris[t + 1]]);
        for (size_t t = 0; t < tris.size(); t += 3)
            mesh.triangle(back[base + tris[t]], back[base + tris[t + 1]], back[base + tris[t + 2]]);
        // The side of edge i -> j has the outward normal (dy, -dx, 0).
        for (int i = 0; i < n; i++) {
            int j = (i + 1) % n;
            mesh.triangle(front[base + i], front[base + j], back[base + j]);
            mesh.triangle(front[base + i], back[base + j], back[base + i]);
        }
        base += n;
    }
}
