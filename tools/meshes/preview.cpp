// meshpreview <mesh folder> <out folder> <step ticks> [png every n]: renders
// the three flights and the spinning object from the meshes in a folder,
// writes frames as PNG files and prints, per frame, the share of the screen
// drawn, the screen area of faces that face the eye but were dropped for
// coming nearer than depth 0.5 (pieces that would pop in and out; hidden
// parts included), the time the frame takes and its number of 16-pixel runs.
// A design aid for the scene: it reads the wall clock, the show never does.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/data.h"
#include "polygon/scenes.h"
#include "timeline/routines.h"
#include "startup/memory.h"

namespace {

// Returns an empty vector when the file cannot be opened; main then rejects it through the size
// check.
std::vector<uint8_t> readFile(const std::string& path)
{
    std::vector<uint8_t> data;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return data;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        data.insert(data.end(), buf, buf + n);
    std::fclose(f);
    return data;
}

// Bitwise CRC-32 using the reflected polynomial 0xEDB88320, with inversion before and after, as
// PNG chunks require.
uint32_t crc32(const uint8_t* p, size_t n, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes the value big-endian, the byte order PNG uses for lengths, sizes and CRCs.
void put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int s = 24; s >= 0; s -= 8)
        v.push_back(uint8_t(x >> s));
}

// The CRC covers the four type letters plus the data, but not the length field.
void chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    put32(out, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc32(body.data(), body.size()));
}

// Grey PNG with stored (uncompressed) deflate blocks; levels 0..63 stretched
// to 0..255, anything above 63 white.
void writePng(const std::string& path, const uint8_t* frame)
{
    std::vector<uint8_t> raw;
    for (int y = 0; y < 200; y++) {
        // Filter type 0 (none) at the start of each row. The raw stream is 200 × 321 = 64200
        // bytes, which fits in one stored block.
        raw.push_back(0);
        for (int x = 0; x < 320; x++) {
            int v = frame[y * 320 + x];
            raw.push_back(uint8_t(v > 63 ? 255 : v * 255 / 63));
        }
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    // Each stored block holds at most 65535 bytes. Its header is a final-block flag, then LEN and
    // its complement NLEN, both little-endian.
    for (size_t at = 0; at < raw.size(); at += 65535) {
        size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(uint8_t(n));
        z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n));
        z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
    }
    // Adler-32 of the uncompressed data, modulo 65521, appended big-endian as the zlib trailer.
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    put32(ihdr, 320);
    put32(ihdr, 200);
    // Bit depth 8, colour type 0 (greyscale), then compression, filter and interlace all 0.
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
    }
}

// Counts pixels with a nonzero depth out of the 320 × 200 = 64000 screen. Dividing by 640 gives a
// percentage, so 32000 pixels reads as 50.0.
double drawnShare()
{
    int n = 0;
    for (int i = 0; i < 64000; i++)
        n += PolyEngine.depthBuffer[i] != 0;
    return n / 640.0;
}

struct P3 {
    double x, y, z;
};

// Screen area (pixels) of the faces that face the eye but are dropped by the
// nearness test, clipped properly against depth 0.5 and the screen.
int worstFace;
// worstFace and worstArea are reset by every call of poppedArea and record the single largest face
// it measured; main reads them straight after that call.
double worstArea;

double poppedArea(Mesh* mesh, const Matrix4x4& m)
{
    worstFace = -1;
    worstArea = 0;
    const Vector3* v = meshVertices(mesh);
    const MeshFace* faces = meshFaces(mesh);
    double total = 0;
    for (int i = 0; i < mesh->faceCount; i++) {
        P3 c[3];
        // Dividing by 12 turns the stored face values into vertex indices; main uses the same
        // division when it prints the worst face.
        const uint32_t idx[3] = {faces[i].a / 12, faces[i].b / 12, faces[i].c / 12};
        bool dropped = false;
        for (int k = 0; k < 3; k++) {
            const Vector3& p = v[idx[k]];
            // Transforms into view space as a row vector times the matrix, with the translation in
            // elements 12 to 14.
            c[k] = {p.x * m.m[0] + p.y * m.m[4] + p.z * m.m[8] + m.m[12],
                    p.x * m.m[1] + p.y * m.m[5] + p.z * m.m[9] + m.m[13],
                    p.x * m.m[2] + p.y * m.m[6] + p.z * m.m[10] + m.m[14]};
            // A face counts as dropped when any of its three corners has a depth of 0.5 or less.
            dropped |= c[k].z <= 0.5;
        }
        if (!dropped)
            continue;
        // Facing the eye: the normal (b - a) x (c - a) points toward it.
        P3 e1{c[1].x - c[0].x, c[1].y - c[0].y, c[1].z - c[0].z};
        P3 e2{c[2].x - c[0].x, c[2].y - c[0].y, c[2].z - c[0].z};
        P3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        // The eye is at the origin, so -c[0] points from corner a toward it. A positive dot
        // product with the normal means the face is turned toward the eye.
        if (n.x * -c[0].x + n.y * -c[0].y + n.z * -c[0].z <= 0)
            continue;
        std::vector<P3> poly(c, c + 3), out;
        for (size_t k = 0; k < poly.size(); k++) {
            const P3& a = poly[k];
            const P3& b = poly[(k + 1) % poly.size()];
            // Keeps the part of the triangle with depth greater than 1. Edges that cross that
            // plane gain a new point at z = 1, found by linear interpolation.
            if (a.z > 1)
                out.push_back(a);
            if ((a.z > 1) != (b.z > 1)) {
                double t = (1 - a.z) / (b.z - a.z);
                out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 1});
            }
        }
        // Fewer than three points means nothing of the face lies beyond the plane, so it adds no
        // area.
        if (out.size() < 3)
            continue;
        std::vector<std::pair<double, double>> s;
        for (const P3& p : out)
            s.push_back({p.x * 256 / p.z + 160, p.y * 256 / p.z * 0.84 + 100});
        // Clip to the screen rectangle.
        for (int edge = 0; edge < 4; edge++) {
            std::vector<std::pair<double, double>> o;
            auto inside = [&](const std::pair<double, double>& p) {
                return edge == 0 ? p.first >= 0 : edge == 1 ? p.first <= 320 : edge == 2 ? p.second >= 0 : p.second <= 200;
            };
            for (size_t k = 0; k < s.size(); k++) {
                auto a = s[k], b = s[(k + 1) % s.size()];
                if (inside(a))
                    o.push_back(a);
                if (inside(a) != inside(b)) {
                    double t = edge < 2 ? ((edge == 0 ? 0 : 320) - a.first) / (b.first - a.first)
                                        : ((edge == 2 ? 0 : 200) - a.second) / (b.second - a.second);
                    o.push_back({a.first + t * (b.first - a.first), a.second + t * (b.second - a.second)});
                }
            }
            s = o;
            // Once the polygon is clipped away entirely, the remaining edges are skipped.
            if (s.empty())
                break;
        }
        double area = 0;
        // The shoelace sum gives twice the signed area, so its absolute value is halved below.
        for (size_t k = 0; k < s.size(); k++) {
            auto a = s[k], b = s[(k + 1) % s.size()];
            area += a.first * b.second - b.first * a.second;
        }
        total += std::fabs(area) / 2;
        if (std::fabs(area) / 2 > worstArea) {
            worstArea = std::fabs(area) / 2;
            worstFace = i;
        }
    }
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: meshpreview <mesh folder> <out folder> <step ticks> [png every n]\n");
        return 2;
    }
    const std::string in = argv[1], out = argv[2];
    // atoi yields 0 for text that is not a number.
    const uint32_t step = uint32_t(std::atoi(argv[3]));
    // PNGs default to every frame; a value of 0 or less turns them off.
    const int pngEvery = argc > 4 ? std::atoi(argv[4]) : 1;
    std::vector<uint8_t> fly = readFile(in + "/fly.mesh"), spin = readFile(in + "/spin.mesh");
    // The sizes are the exact ones makemeshes writes for fly.mesh and spin.mesh.
    if (fly.size() != 15820 || spin.size() != 2724) {
        std::fprintf(stderr, "meshpreview: mesh files missing or of the wrong size\n");
        return 1;
    }
    // The memory and engine are set up before the fly mesh is allocated and loaded.
    heapReset();
    layOutMemory();
    initPolyEngine();
    resetPolyScenes();
    PolyScene.flyMesh = allocMesh(FlyVertexCount, FlyFaceCount);
    loadMesh(fly.data(), PolyScene.flyMesh, true);
    uint8_t* frame = LayerFrames[0];

    const char* names[3] = {"A", "B", "C"};
    const int segments[3] = {10, 3, 3};
    for (int f = 0; f < 3; f++) {
        CameraFlight& flight = PolyScene.flight[f];
        // The length of a flight in ticks: flight A, with 10 segments, runs t from 0 to 10009.
        const uint32_t total = uint32_t(segments[f]) * 1001 - 1;
        double worstShare = 100, worstPop = 0;
        // t advances by step each frame, while n counts frames for the PNG interval.
        for (uint32_t t = 0, n = 0; t <= total; t += step, n++) {
            void (*layer)(uint8_t*, uint32_t) = f == 0 ? flightLayerA : f == 1 ? flightLayerB : flightLayerC;
            // The cost of the frame: the fastest of three draws of it.
            double micros = 1e30;
            for (int k = 0; k < 3; k++) {
                PolyEngine.raster.runs = 0;
                auto start = std::chrono::steady_clock::now();
                // Only the first of the three draws moves the flight on by step (none at t = 0);
                // the other two redraw the same moment. Runs are reset before each draw, so the
                // count printed is that of the last draw.
                layer(frame, t == 0 || k > 0 ? 0 : step);
                auto end = std::chrono::steady_clock::now();
                micros = std::min(micros, std::chrono::duration<double, std::micro>(end - start).count());
            }
            double share = drawnShare();
            // Measured with the view matrix left by the last draw, so it matches the frame just
            // timed.
            double pop = poppedArea(PolyScene.flyMesh, PolyEngine.view);
            worstShare = std::min(worstShare, share);
            worstPop = std::max(worstPop, pop);
            std::printf("%s %5u seg %d t %.3f cam %6.0f %6.0f %6.0f drawn %5.1f%% popped %7.0f px %6.0f us %6u runs", names[f], t,
                        flight.positionCursor, flight.t, PolyEngine.camera.position.x, PolyEngine.camera.position.y,
                        PolyEngine.camera.position.z, share, pop, micros, PolyEngine.raster.runs);
            if (worstFace >= 0) {
                const MeshFace& w = meshFaces(PolyScene.flyMesh)[worstFace];
                const Vector3* v = meshVertices(PolyScene.flyMesh);
                std::printf("  face %d (%.0f px):", worstFace, worstArea);
                for (uint32_t k : {w.a, w.b, w.c})
                    std::printf(" (%.0f %.0f %.0f)", v[k / 12].x, v[k / 12].y, v[k / 12].z);
            }
            std::printf("\n");
            if (pngEvery > 0 && n % uint32_t(pngEvery) == 0) {
                char name[64];
                // Names the file after the flight letter and its tick, for example A00250.png.
                std::snprintf(name, sizeof name, "/%s%05u.png", names[f], t);
                writePng(out + name, frame);
            }
        }
        std::printf("%s: least drawn %.1f%%, most popped %.0f px\n", names[f], worstShare, worstPop);
    }

    // Copies the spin mesh straight into the buffer that spinObjectSetup reads, then renders nine
    // frames at ticks 0 to 1600, 200 apart.
    std::memcpy(DataSpinMesh, spin.data(), spin.size());
    spinObjectSetup();
    for (uint32_t t = 0, n = 0; t <= 1600; t += 200, n++) {
        spinObjectLayer(frame, t == 0 ? 0 : 200);
        char name[64];
        std::snprintf(name, sizeof name, "/S%05u.png", t);
        writePng(out + name, frame);
        std::printf("S %5u drawn %5.1f%%\n", t, drawnShare());
    }
    return 0;
}
