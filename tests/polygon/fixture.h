// Shared set-up for the polygon engine tests.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "data/data.h"
#include "polygon/engine.h"
#include "polygon/scenes.h"
#include "base/arith.h"
#include "startup/memory.h"

// The whole engine as start-up leaves it: memory laid out, depth buffer and
// texture set built, scenes at rest.
struct EngineTest : ::testing::Test {
    void SetUp() override
    {
        restoreData();
        heapReset();
        layOutMemory();
        resetPolyEngine();
        resetPolyScenes();
        initPolyEngine();
    }
    void TearDown() override { restoreData(); }
};

// The rasterizer alone, drawing into buffers of the test's own with guard
// bands round the frame.
struct RasterTest : ::testing::Test {
    static constexpr int Guard = 4096;
    std::vector<uint8_t> frameBlock = std::vector<uint8_t>(64000 + 2 * Guard, 0xEE);
    std::vector<int32_t> depth = std::vector<int32_t>(64000, 0);
    std::vector<uint8_t> texture = std::vector<uint8_t>(65536, 7);

    uint8_t* frame() { return frameBlock.data() + Guard; }
    uint8_t pixel(int x, int y) { return frame()[y * 320 + x]; }

    void SetUp() override
    {
        resetPolyEngine();
        std::memset(frame(), 0, 64000);
        PolyEngine.clipLeft = 0;
        PolyEngine.clipRight = 320;
        PolyEngine.clipBottom = 200;
        PolyEngine.topOffset = 0;
        PolyEngine.screenBytes = 64000;
        PolyEngine.depthBuffer = depth.data();
        PolyEngine.target = frame();
        PolyEngine.triangle.texture = texture.data();
    }

    void draw(const RasterCorner& a, const RasterCorner& b, const RasterCorner& c)
    {
        PolyEngine.triangle.corner[0] = a;
        PolyEngine.triangle.corner[1] = b;
        PolyEngine.triangle.corner[2] = c;
        rasterizeTriangle();
    }

    int drawnPixels()
    {
        int n = 0;
        for (int32_t d : depth)
            n += d != 0;
        return n;
    }

    bool guardsIntact()
    {
        for (int i = 0; i < Guard; i++)
            if (frameBlock[size_t(i)] != 0xEE || frameBlock[size_t(Guard + 64000 + i)] != 0xEE)
                return false;
        return true;
    }
};
