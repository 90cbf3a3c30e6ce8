// Collects vertices and faces of a mesh and writes the packed form: int16
// vertices, uint16 face indices and, for textured meshes, per face six int16
// texture coordinates and an int16 slot (-1 for none).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct BuildVertex {
    int x, y, z;
};

struct BuildFace {
    int a, b, c;
    int ua, va, ub, vb, uc, vc;
    int slot;
};

struct MeshBuilder {
    std::vector<BuildVertex> vertices;
    std::vector<BuildFace> faces;

    int vertex(int x, int y, int z);
    // A triangle a -> b -> c. It shows the side from which its corners run
    // anticlockwise on a screen whose y grows downward: with x right, y down
    // and z away from the eye, the side that (b - a) x (c - a) points to.
    void triangle(int a, int b, int c, int slot = -1, const int* uv = nullptr);
    // A quad a, b, c, d as the two triangles (a, b, c) and (a, c, d), with
    // texture coordinates per corner (uv holds 8 values) or none.
    void quad(int a, int b, int c, int d, int slot = -1, const int* uv = nullptr);

    std::vector<uint8_t> pack(bool withTextureData) const;
};

// Stops the tool with a message when a condition of the data does not hold.
void require(bool condition, const std::string& message);
