/*
 * Tests the Catmull-Rom helpers and the polygon scene layers. Each layer call takes a tick count,
 * advances the shared PolyScene state (flights, spin angles) by that many ticks and draws into the
 * given frame, leaving the drawn pixels marked in PolyEngine.depthBuffer. flyThroughSetup must run
 * before flightSetupB or flightSetupC; it is also what resets flight A. The checks compare results
 * exactly, so any change in float rounding or tick stepping shows up.
 */
#include <algorithm>
#include <cstdio>

#include "fixture.h"
#include "startup/filters.h"
#include "timeline/routines.h"
#include "timeline/timeline.h"

TEST(Spline, PassesThroughTheInnerKeys)
{
    // The curve runs from the second key at t = 0 to the third at t = 1; the outer keys only shape
    // it in between.
    const Vector3 keys[4] = {{3, -7, 11}, {100, 200, -300}, {-50, 25, 12.5f}, {9, 9, 9}};
    Vector3 p = catmullRom3(keys, 0.0f);
    EXPECT_EQ(p.x, 100.0f);
    EXPECT_EQ(p.y, 200.0f);
    EXPECT_EQ(p.z, -300.0f);
    p = catmullRom3(keys, 1.0f);
    EXPECT_EQ(p.x, -50.0f);
    EXPECT_EQ(p.y, 25.0f);
    EXPECT_EQ(p.z, 12.5f);

    // With each inner key repeated as its outer neighbour, the midpoint lands exactly halfway, 5.
    const Vector3 step[4] = {{0, 0, 0}, {0, 0, 0}, {10, 0, 0}, {10, 0, 0}};
    p = catmullRom3(step, 0.5f);
    EXPECT_EQ(p.x, 5.0f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.z, 0.0f);
    const float roll[4] = {0, 0, 10, 10};
    EXPECT_EQ(catmullRom1(roll, 0.5f), 5.0f);
    EXPECT_EQ(catmullRom1(roll, 0.0f), 0.0f);
}

TEST(Spline, EveryComponentRoundsLikeTheSingleSpline)
{
    // The same keys in x, y and z must give the same value as the one-value
    // spline: an optimiser that works the three components out side by side
    // must not skip any of the float roundings.
    const float keySets[][4] = {{-9, 8, 1, -7}, {1235, 573, -320, -265}, {0.1f, -0.3f, 7.7f, 1e-3f},
                                {-1500, 1000, 500, 1500}, {3.25f, 3.5f, -11.125f, 0.0625f}};
    for (const auto& k : keySets) {
        const Vector3 keys[4] = {{k[0], k[0], k[0]}, {k[1], k[1], k[1]}, {k[2], k[2], k[2]}, {k[3], k[3], k[3]}};
        // Each t is built as float(i) * 0.001f, so both splines get the same float, 1001 values
        // from 0 to 1.
        for (int i = 0; i <= 1000; i++) {
            const float t = float(i) * 0.001f;
            const float one = catmullRom1(k, t);
            const Vector3 p = catmullRom3(keys, t);
            ASSERT_EQ(p.x, one) << k[0] << " " << k[1] << " " << k[2] << " " << k[3] << " t " << t;
            ASSERT_EQ(p.y, one) << k[0] << " " << k[1] << " " << k[2] << " " << k[3] << " t " << t;
            ASSERT_EQ(p.z, one) << k[0] << " " << k[1] << " " << k[2] << " " << k[3] << " t " << t;
        }
    }
    // The worked value, every step a float: keys (-9, 8, 1, -7) at t = 0.815.
    const float k[4] = {-9, 8, 1, -7};
    EXPECT_EQ(catmullRom1(k, 0.815f), 2.69116139f);
}

namespace {
// Compares exactly and requires a roll of 0, which every flight checked here keeps.
void expectCamera(const Vector3& position, const Vector3& target)
{
    const Camera& c = PolyEngine.camera;
    EXPECT_EQ(c.position.x, position.x);
    EXPECT_EQ(c.position.y, position.y);
    EXPECT_EQ(c.position.z, position.z);
    EXPECT_EQ(c.target.x, target.x);
    EXPECT_EQ(c.target.y, target.y);
    EXPECT_EQ(c.target.z, target.z);
    EXPECT_EQ(c.roll, 0.0f);
}
} // namespace

TEST_F(EngineTest, FlightBReachesItsKeysEvery1001Ticks)
{
    flyThroughSetup();
    // flyThroughSetup installs driftBlurFilter in the first post-filter slot.
    EXPECT_EQ(PostFilterSlots[0], driftBlurFilter);
    flightSetupB();
    uint8_t* frame = LayerFrames[1];
    flightLayerB(frame, 0);
    expectCamera({1500, 1500, -5000}, {0, 0, 0});

    // A segment lasts 1001 ticks, so 1000 ticks still leave the cursor on segment 0.
    flightLayerB(frame, 1000);
    EXPECT_EQ(PolyScene.flight[FlightB].positionCursor, 0);
    // The 1001st tick moves both cursors to 1 with t back at 0, putting the camera exactly on the
    // next key.
    flightLayerB(frame, 1);
    EXPECT_EQ(PolyScene.flight[FlightB].positionCursor, 1);
    EXPECT_EQ(PolyScene.flight[FlightB].targetCursor, 1);
    EXPECT_EQ(PolyScene.flight[FlightB].t, 0.0f);
    expectCamera({1500, 1000, -1000}, {0, 0, 0});

    // One more full segment lands exactly on the following keys.
    flightLayerB(frame, 1001);
    expectCamera({500, 1000, -1000}, {500, 1500, -2000});
    // Flight A was reset by the set-up and has not moved.
    EXPECT_EQ(PolyScene.flight[FlightA].t, 0.0f);
}

TEST_F(EngineTest, SplitTicksGiveTheSameMotionAndPicture)
{
    flyThroughSetup();
    flightSetupC();
    std::vector<uint8_t> whole(FrameBytes), split(FrameBytes);
    flightLayerA(whole.data(), 2000);
    // Flight C runs between the two runs of flight A, so the comparison also shows that C does not
    // touch A's state.
    flightLayerC(LayerFrames[0], 1500);
    const CameraFlight a = PolyScene.flight[FlightA];

    flyThroughSetup();
    flightLayerA(split.data(), 1000);
    flightLayerA(split.data(), 1000);
    EXPECT_EQ(PolyScene.flight[FlightA].t, a.t);
    EXPECT_EQ(PolyScene.flight[FlightA].positionCursor, a.positionCursor);
    // The frames must match byte for byte, not just nearly.
    EXPECT_TRUE(whole == split);
    // No ticks: the same picture again.
    flightLayerA(LayerFrames[0], 0);
    EXPECT_EQ(std::memcmp(LayerFrames[0], split.data(), FrameBytes), 0);

    spinObjectSetup();
    spinObjectLayer(whole.data(), 2000);
    const SpinObjectState once = PolyScene.spin;
    spinObjectSetup();
    spinObjectLayer(split.data(), 1000);
    spinObjectLayer(split.data(), 1000);
    EXPECT_EQ(PolyScene.spin.ax, once.ax);
    EXPECT_EQ(PolyScene.spin.ay, once.ay);
    EXPECT_EQ(PolyScene.spin.az, once.az);
    EXPECT_TRUE(whole == split);
}

TEST_F(EngineTest, FlightRunPastItsEndRestsOnTheLastKey)
{
    flyThroughSetup();
    flightSetupB();
    // Three segments of 1001 ticks plus 5000 more: the cursor stops at 2 and the camera rests on
    // the last keys.
    flightLayerB(LayerFrames[0], 3 * 1001 + 5000);
    EXPECT_EQ(PolyScene.flight[FlightB].positionCursor, 2);
    expectCamera({0, 1500, -1000}, {500, 1000, 0});
}

TEST_F(EngineTest, SpinningObjectFillsTheMiddleOfTheScreen)
{
    spinObjectSetup();
    spinObjectLayer(LayerFrames[0], 0);
    // Facing the eye: the cloud covers the centre, the corners stay empty.
    EXPECT_NE(PolyEngine.depthBuffer[100 * 320 + 160 - 60 * 320], 0);
    EXPECT_EQ(PolyEngine.depthBuffer[0], 0);
    EXPECT_EQ(PolyEngine.depthBuffer[199 * 320 + 319], 0);
}

namespace {
double drawnShare()
{
    int n = 0;
    for (int i = 0; i < 64000; i++)
        n += PolyEngine.depthBuffer[i] != 0;
    // Percentage of the 64000 pixels; for example 32000 drawn pixels give 50.0.
    return n / 640.0;
}
} // namespace

// Along every flight the scene fills most of the picture: the share of
// pixels drawn, sampled every 50 ticks over all segments of the flight.
TEST_F(EngineTest, FlightsKeepTheScreenFilled)
{
    flyThroughSetup();
    flightSetupB();
    flightSetupC();
    const struct {
        const char* name;
        LayerFn layer;
        int segments;
        double least;
    } flights[] = {{"A", flightLayerA, 10, 50.0}, {"B", flightLayerB, 3, 45.0}, {"C", flightLayerC, 3, 45.0}};
    for (const auto& f : flights) {
        std::vector<double> shares;
        // Flight A (10 segments) gives 201 samples at ticks 0 to 10000; flights B and C give 61
        // each. The first call passes 0 ticks to draw the start.
        for (uint32_t t = 0; t < uint32_t(f.segments) * 1001; t += 50) {
            f.layer(LayerFrames[0], t == 0 ? 0 : 50);
            shares.push_back(drawnShare());
        }
        // Once sorted, front, middle and back are the least, median and most shares.
        std::sort(shares.begin(), shares.end());
        std::printf("flight %s: drawn share least %.1f%%, median %.1f%%, most %.1f%% over %zu frames\n", f.name,
                    shares.front(), shares[shares.size() / 2], shares.back(), shares.size());
        // Only the least share is checked; the median and most are printed.
        EXPECT_GE(shares.front(), f.least) << f.name;
    }
}
