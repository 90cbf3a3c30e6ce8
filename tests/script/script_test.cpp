// The show script played against a song that advances one row at a time.
//
// The playback below follows the firing rule of the main loop without
// drawing: at every row, pass after pass, a frame is counted when the row is
// inside the current segment, and at most one due entry fires per pass; the
// row advances once nothing is due. Only the counting events (captions and
// faces) run, the scene events are left out.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "timeline/routines.h"
#include "timeline/timeline.h"

namespace {

// A trigger as one row count, 64 rows per order: 7:22 becomes 7 * 64 + 22 = 470.
uint32_t linearOf(const ScriptEntry& e) { return uint32_t(e.order) * 64 + e.row; }

// Inverse of linearOf for messages: 470 prints as "7:22", with rows padded to two digits.
std::string positionText(uint32_t linear)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u:%02u", linear / 64, linear % 64);
    return text;
}

// Slot k runs 0 to 2; any other k reads slot 3.
LayerFn routineOf(const ScriptEntry& e, int k) { return k == 0 ? e.routine1 : k == 1 ? e.routine2 : e.routine3; }

int32_t weightOf(const ScriptEntry& e, int k) { return k == 0 ? e.weight1 : k == 1 ? e.weight2 : e.weight3; }

// An entry with no routine in any slot ends the show.
bool endsShow(const ScriptEntry& e) { return !e.routine1 && !e.routine2 && !e.routine3; }

// One counted frame: its row, and the routines and weights the three slots had on it.
struct Frame {
    uint32_t linear;
    LayerFn routine[3];
    int32_t weight[3];
};

// One fired entry, with the caption and face counters read after its event ran.
struct Firing {
    uint32_t linear;
    int entry;
    uint32_t caption;
    uint32_t face;
};

struct Playback {
    std::vector<Frame> frames;
    std::vector<Firing> firings;
    bool ended = false;
};

Playback play()
{
    // Called first so that counters left by an earlier play do not carry into this one.
    resetTimeline();
    Playback out;
    // next is the first entry not yet fired. routine, base, delta, start and length describe the
    // segment running from the last fired entry to its successor.
    int next = 0;
    LayerFn routine[3] = {};
    int32_t base[3] = {}, delta[3] = {};
    uint32_t start = 0, length = 0;
    // 51 orders of 64 rows reach 50:63, past the last trigger at 50:62. The loop stops earlier
    // once the ending entry fires.
    for (uint32_t pos = 0; pos < 51 * 64 && !out.ended; pos++) {
        // Same packing as a trigger, order above row: 7:22 becomes 0x716, so one unsigned compare
        // orders positions.
        uint32_t packed = (pos / 64) << 8 | pos % 64;
        for (;;) {
            // Each pass counts a frame before checking for a due entry. A row where two entries
            // fire therefore yields three frames: before, between and after.
            uint32_t elapsed = pos - start;
            // elapsed is unsigned, so frames count from the segment start through the row of the
            // next trigger inclusive. Before anything fires both values are 0, and only row 0
            // qualifies.
            if (elapsed <= length) {
                Frame f{pos, {}, {}};
                for (int k = 0; k < 3; k++) {
                    f.routine[k] = routine[k];
                    // Linear ramp from base toward base + delta, with the product widened to 64
                    // bits and the quotient truncated toward zero. For 127 falling by 127 over 38
                    // rows, 19 rows in gives 127 - 63 = 64. A zero-length segment holds base.
                    f.weight[k] = length ? base[k] + int32_t(int64_t(delta[k]) * elapsed / length) : base[k];
                }
                out.frames.push_back(f);
            }
            const ScriptEntry& s = ScriptTable[next];
            // Nothing is due at this row, so advance to the next row.
            if (packed < (uint32_t(s.order) << 8 | s.row))
                break;
            // Only the three counting events run; every other event is skipped, but its entry
            // still fires.
            if (s.event == nextCaption || s.event == resetFaceIndex || s.event == nextFaceImage)
                s.event();
            out.firings.push_back({pos, next, CaptionIndex, FaceIndex});
            next++;
            // The ending entry stops playback before its successor is read. Since only the last
            // entry ends the show, next never runs past the table.
            if (endsShow(s)) {
                out.ended = true;
                break;
            }
            const ScriptEntry& n = ScriptTable[next];
            for (int k = 0; k < 3; k++) {
                routine[k] = routineOf(s, k);
                base[k] = weightOf(s, k);
                // A slot ramps only toward a next entry with the same routine in that slot.
                // Otherwise it holds base flat until that entry cuts it.
                delta[k] = routineOf(n, k) == routine[k] ? weightOf(n, k) - base[k] : 0;
            }
            // Entries sharing a row give a zero-length segment, such as the two at 7:22.
            start = linearOf(s);
            length = linearOf(n) - start;
        }
    }
    return out;
}

// The frames drawn at one row, in pass order.
std::vector<Frame> framesAt(const Playback& p, uint32_t linear)
{
    std::vector<Frame> out;
    for (const Frame& f : p.frames)
        if (f.linear == linear)
            out.push_back(f);
    return out;
}

// Linear row of an order and row, used for writing expectations.
constexpr uint32_t at(uint32_t order, uint32_t row) { return order * 64 + row; }

}

TEST(ScriptTable, EntriesAreOrderedAndOnlyTheLastEndsTheShow)
{
    // Entries must be in trigger order, rows must fit in an order, and weights must fit in a byte.
    // Empty slots must carry weight 0, and only the last entry may have no routines.
    for (int i = 0; i < ScriptLength; i++) {
        const ScriptEntry& e = ScriptTable[i];
        SCOPED_TRACE("entry " + std::to_string(i) + " at " + positionText(linearOf(e)));
        EXPECT_LT(e.row, 64);
        if (i > 0) {
            EXPECT_GE(linearOf(e), linearOf(ScriptTable[i - 1]));
        }
        EXPECT_EQ(endsShow(e), i == ScriptLength - 1);
        for (int k = 0; k < 3; k++) {
            EXPECT_GE(weightOf(e, k), 0);
            EXPECT_LE(weightOf(e, k), 255);
            if (!routineOf(e, k)) {
                EXPECT_EQ(weightOf(e, k), 0) << "slot " << k + 1;
            }
        }
    }
    EXPECT_EQ(linearOf(ScriptTable[ScriptLength - 1]), at(50, 62));
}

// Every trigger in table order with its event; "-" for none.
TEST(ScriptTable, TriggersAndEventsMatchTheShowList)
{
    // One item per table entry: "order:row", followed by the event name when there is one.
    const char* list =
        "0:00 planeSceneReset; 1:00; 2:00; 3:00; 4:00 vortexBegin; 5:00; 6:00 planeSceneDrift; 7:00; "
        "7:22 shakeArm; 7:22 shakeTrigger; 7:26 shakeOff; 7:26 selectDriftBlur; 8:00 flyThroughSetup; "
        "8:00 nextCaption; 9:00 nextCaption; 10:00 flightSetupB; 10:00 nextCaption; 11:00 nextCaption; "
        "12:00 nextCaption; 13:00 tunnelReset; 13:00; 14:00; 15:00; 16:00 flightSetupC; 16:00; "
        "16:02 tunnelRoll; 16:02 resetFaceIndex; 16:10; 16:10 nextFaceImage; 16:18; 16:18 nextFaceImage; "
        "16:26; 16:26 nextFaceImage; 16:34; 16:34 nextFaceImage; 16:42; 16:42 nextFaceImage; 16:50; "
        "16:50 nextFaceImage; 16:58; 16:58 nextFaceImage; 17:00; 17:02; 17:02 nextFaceImage; 17:10; "
        "17:10 nextFaceImage; 17:18; 17:18 nextFaceImage; 17:26; 17:26 resetFaceIndex; 17:34; "
        "17:34 nextFaceImage; 17:42; 17:42 nextFaceImage; 17:50; 17:50 nextFaceImage; 17:58; "
        "17:58 nextFaceImage; 18:02; 18:02 nextFaceImage; 18:10; 18:10 nextFaceImage; 18:18; "
        "18:18 nextFaceImage; 18:26; 18:26 nextFaceImage; 18:34; 18:34 nextFaceImage; 18:42; "
        "18:42 nextFaceImage; 18:50; 18:50 resetFaceIndex; 18:58; 19:52; 19:52 resetFaceIndex; "
        "19:53 nextFaceImage; 19:54 nextFaceImage; 19:55 nextFaceImage; 19:56 nextFaceImage; "
        "19:57 nextFaceImage; 19:58 nextFaceImage; 19:59 nextFaceImage; 19:60 nextFaceImage; "
        "19:61 nextFaceImage; 19:62 nextFaceImage; 20:00 spinObjectSetup; 21:00; 21:30 shakeArm; "
        "21:30 shakeTrigger; 21:32 vortexSolo; 21:32 selectPlainBlur; 21:34 shakeOff; 22:00; 23:00; "
        "23:62 shakeArm; 23:62 shakeTrigger; 23:62 flightSetupC; 24:00 selectDriftBlur; 24:02 shakeOff; "
        "24:02 shakeOff; 25:00 nextCaption; 26:00 nextCaption; 27:00 planeSceneSpin; 27:00 nextCaption; "
        "28:00 nextCaption; 29:00 nextCaption; 30:00 nextCaption; 31:00 nextCaption; 31:20; "
        "32:00 nextCaption; 32:00 selectPlainBlur; 32:32; 33:00; 34:00; 35:00; 35:00; 36:00 shakeArm; "
        "36:02 shakeTrigger; 36:32 shakeTrigger; 37:00 shakeTrigger; 38:02 shakeTrigger; 38:02; 38:04; "
        "38:04; 38:06; 38:32 shakeTrigger; 39:00 shakeTrigger; 40:02 shakeTrigger; 40:04; 40:04; 40:06; "
        "40:32 shakeTrigger; 41:00 shakeTrigger; 42:02 shakeTrigger; 42:04; 42:04; 42:06; "
        "42:32 shakeTrigger; 43:00 shakeTrigger; 44:00 resetFaceIndex; 44:02 shakeTrigger; "
        "44:04 flyThroughSetup; 44:10; 44:10 nextFaceImage; 44:18; 44:18 nextFaceImage; 44:26; "
        "44:26 nextFaceImage; 44:32 shakeOff; 44:34; 44:34 nextFaceImage; 44:42; 44:42 nextFaceImage; "
        "44:50; 44:50 nextFaceImage; 44:58; 44:58 nextFaceImage; 45:00 planeSceneReset; 45:02; "
        "45:02 nextFaceImage; 45:10; 45:10 nextFaceImage; 45:18; 45:18 nextFaceImage; 45:26; "
        "45:26 resetFaceIndex; 45:34; 45:34 nextFaceImage; 45:42; 45:42 nextFaceImage; 45:50; "
        "45:50 nextFaceImage; 45:58; 45:58 nextFaceImage; 46:00 nextCaption; 46:02; 46:02 nextFaceImage; "
        "46:10; 46:10 nextFaceImage; 46:18; 46:18 nextFaceImage; 46:26; 46:26 nextFaceImage; 46:34; "
        "46:34 nextFaceImage; 46:42; 46:42 nextFaceImage; 46:50; 46:50 resetFaceIndex; 46:58; "
        "46:58 nextFaceImage; 47:00 nextCaption; 47:02; 47:02 nextFaceImage; 47:10; 47:10 nextFaceImage; "
        "47:18; 47:18 nextFaceImage; 47:26; 47:26 nextFaceImage; 47:34; 47:34 nextFaceImage; 47:42; "
        "47:42 nextFaceImage; 47:50; 47:50 nextFaceImage; 47:58; 47:58 nextFaceImage; 48:00 nextCaption; "
        "48:00 shakeArm; 48:02 selectPlainBlur; 48:02 nextFaceImage; 48:10; 48:10 resetFaceIndex; 48:18; "
        "48:18 nextFaceImage; 48:26; 48:26 nextFaceImage; 48:34; 48:34 nextFaceImage; 48:42; "
        "48:42 nextFaceImage; 48:50; 48:50 nextFaceImage; 48:58; 48:58 nextFaceImage; 49:02; "
        "49:02 nextFaceImage; 49:10; 49:10 nextFaceImage; 49:18; 49:18 nextFaceImage; 49:26; "
        "49:26 nextFaceImage; 49:34; 49:34 resetFaceIndex; 49:42; 49:42 nextFaceImage; 49:50; "
        "49:50 nextFaceImage; 49:58; 49:58 nextFaceImage; 49:60; 50:00; 50:16; 50:32; 50:60; 50:62";

    struct Named {
        const char* name;
        EventFn event;
    };
    // Names for every event the table may hold. An event missing here prints as "?" and fails the
    // compare.
    const Named events[] = {
        {"nextCaption", nextCaption},         {"resetFaceIndex", resetFaceIndex},
        {"nextFaceImage", nextFaceImage},     {"selectDriftBlur", selectDriftBlur},
        {"selectPlainBlur", selectPlainBlur}, {"shakeArm", shakeArm},
        {"shakeTrigger", shakeTrigger},       {"shakeOff", shakeOff},
        {"planeSceneReset", planeSceneReset}, {"vortexBegin", vortexBegin},
        {"planeSceneDrift", planeSceneDrift}, {"planeSceneSpin", planeSceneSpin},
        {"vortexSolo", vortexSolo},           {"tunnelReset", tunnelReset},
        {"tunnelRoll", tunnelRoll},           {"spinObjectSetup", spinObjectSetup},
        {"flyThroughSetup", flyThroughSetup}, {"flightSetupB", flightSetupB},
        {"flightSetupC", flightSetupC},
    };
    auto nameOf = [&](EventFn fn) -> std::string {
        if (!fn)
            return "-";
        for (const Named& n : events)
            if (n.event == fn)
                return n.name;
        return "?";
    };

    // Parse "order:row [event]" items separated by "; ".
    std::vector<std::string> expected;
    std::string all = list;
    // Items are split on "; ". The last item has no separator, so end becomes the string size and
    // begin = end + 2 stops the loop.
    for (size_t begin = 0; begin < all.size();) {
        size_t end = all.find("; ", begin);
        if (end == std::string::npos)
            end = all.size();
        std::string item = all.substr(begin, end - begin);
        // An item without a space names no event, and gets " -" to match nameOf(nullptr).
        if (item.find(' ') == std::string::npos)
            item += " -";
        expected.push_back(item);
        begin = end + 2;
    }
    // One item per entry, so a table that grows or shrinks fails here before the per-entry
    // compare.
    ASSERT_EQ(expected.size(), size_t(ScriptLength));
    for (int i = 0; i < ScriptLength; i++) {
        const ScriptEntry& e = ScriptTable[i];
        char trigger[16];
        // Formatted exactly as the list writes positions, with the row padded to two digits.
        std::snprintf(trigger, sizeof trigger, "%d:%02d", e.order, e.row);
        EXPECT_EQ(std::string(trigger) + " " + nameOf(e.event), expected[i]) << "entry " << i;
    }
}

TEST(ScriptPlayback, FiresEveryEntryAndEndsAtTheLast)
{
    Playback p = play();
    ASSERT_TRUE(p.ended);
    ASSERT_EQ(p.firings.size(), size_t(ScriptLength));
    for (int i = 0; i < ScriptLength; i++) {
        EXPECT_EQ(p.firings[i].entry, i);
        // A song that waits at each row fires every entry at its own row.
        EXPECT_EQ(p.firings[i].linear, linearOf(ScriptTable[i])) << "entry " << i;
    }
    EXPECT_EQ(p.firings.back().linear, at(50, 62));
}

TEST(ScriptPlayback, CaptionsAdvanceSixteenTimesLastAtFortyEight)
{
    Playback p = play();
    // previous starts at 0, the caption index before any caption event. Every change must be a
    // step of exactly one.
    uint32_t previous = 0, changes = 0, lastChange = 0;
    for (const Firing& f : p.firings) {
        if (f.caption != previous) {
            EXPECT_EQ(f.caption, previous + 1) << positionText(f.linear);
            changes++;
            lastChange = f.linear;
        }
        previous = f.caption;
    }
    EXPECT_EQ(previous, 16u);
    EXPECT_EQ(changes, 16u);
    EXPECT_EQ(positionText(lastChange), "48:00");
}

TEST(ScriptPlayback, FaceIndexReachesTenOnlyAtTheRunEndsAndNeverPasses)
{
    Playback p = play();
    std::vector<std::string> reachedTen;
    uint32_t previous = 0;
    for (const Firing& f : p.firings) {
        // The face index is read after each firing and must never exceed 10. The rows where it
        // first reaches 10 are collected in firing order.
        EXPECT_LE(f.face, 10u) << positionText(f.linear);
        if (f.face == 10 && previous != 10)
            reachedTen.push_back(positionText(f.linear));
        previous = f.face;
    }
    EXPECT_EQ(reachedTen, (std::vector<std::string>{"17:18", "18:42", "19:62", "45:18", "46:42", "48:02", "49:26"}));
}

TEST(ScriptPlayback, FaceInSlotTwoHoldsToSeventeenThenCuts)
{
    Playback p = play();
    // Frames whose slot 2 is not faceLayer record -weight - 1000, so an empty slot at weight 0
    // shows as -1000.
    std::vector<int32_t> faceWeights;
    // Rows 16:58 to 17:01 give eleven weights from eight rows. 16:58 fires two entries and gives
    // three frames, and 17:00 fires one and gives two.
    for (uint32_t pos = at(16, 58); pos <= at(17, 1); pos++)
        for (const Frame& f : framesAt(p, pos))
            faceWeights.push_back(f.routine[1] == faceLayer ? f.weight[1] : -f.weight[1] - 1000);
    // 16:58: the ramp ends at the closing 0, then the opening 127 holds
    // through 16:63 and 17:00 (its next entry has no routine in slot 2); once
    // the 17:00 entry fires the slot is empty at weight 0.
    EXPECT_EQ(faceWeights, (std::vector<int32_t>{0, 0, 127, 127, 127, 127, 127, 127, 127, -1000, -1000}));
}

TEST(ScriptPlayback, NameListFadesOutWhileTheLandscapeRises)
{
    Playback p = play();
    // Start just beyond the first expected weights, so the monotonic checks pass on the first row.
    int32_t previousNames = 128, previousPlane = 126;
    int frames = 0;
    for (uint32_t pos = at(7, 26); pos <= at(8, 0); pos++) {
        std::vector<Frame> fs = framesAt(p, pos);
        ASSERT_FALSE(fs.empty());
        // At 7:26 the frame after both entries there; at 8:00 the one before
        // the first entry there fires.
        const Frame& f = pos == at(7, 26) ? fs.back() : fs.front();
        ASSERT_EQ(f.routine[2], nameListLayer);
        ASSERT_EQ(f.routine[0], planeSceneLayer);
        EXPECT_LE(f.weight[2], previousNames);
        EXPECT_GE(f.weight[0], previousPlane);
        previousNames = f.weight[2];
        previousPlane = f.weight[0];
        if (pos == at(7, 26)) {
            EXPECT_EQ(f.weight[2], 127);
            EXPECT_EQ(f.weight[0], 127);
        }
        if (pos == at(7, 45)) {   // halfway: 127 - 63.5 truncated toward 127
            EXPECT_EQ(f.weight[2], 64);
            EXPECT_EQ(f.weight[0], 191);
        }
        frames++;
    }
    EXPECT_EQ(frames, 39);   // 38 rows of ramp, both ends included
    EXPECT_EQ(previousNames, 0);
    EXPECT_EQ(previousPlane, 255);
}

TEST(ScriptPlayback, BeatRampsOfOrderSixteen)
{
    // Opening weights of tunnel and picture 0 on each beat, and the values
    // their ramps reach on the next beat.
    const int32_t opening[8][2] = {{64, 62}, {71, 55}, {79, 47}, {87, 39}, {95, 31}, {103, 23}, {111, 15}, {119, 7}};
    const int32_t closing[7][2] = {{143, 111}, {159, 95}, {175, 79}, {191, 63}, {207, 47}, {223, 31}, {239, 15}};
    Playback p = play();
    for (int beat = 0; beat < 8; beat++) {
        std::vector<Frame> fs = framesAt(p, at(16, 2 + 8 * beat));
        ASSERT_GE(fs.size(), 2u);
        SCOPED_TRACE("beat " + std::to_string(beat));
        // The last frame at a beat row comes after all of that row's entries have fired.
        const Frame& after = fs.back();
        EXPECT_EQ(after.weight[0], opening[beat][0]);
        EXPECT_EQ(after.weight[1], 127);
        EXPECT_EQ(after.weight[2], opening[beat][1]);
        if (beat > 0) {
            // The first frame at the row is drawn before any entry there fires. It shows where the
            // previous beat's ramps ended, with slot 2 at 0.
            const Frame& onBeat = fs.front();
            EXPECT_EQ(onBeat.weight[0], closing[beat - 1][0]);
            EXPECT_EQ(onBeat.weight[1], 0);
            EXPECT_EQ(onBeat.weight[2], closing[beat - 1][1]);
        }
    }
}

TEST(ScriptTable, LogoAndBannerSlotsWereEmptyBefore)
{
    struct Case {
        LayerFn routine;
        int slot;
    };
    // Slot indexes are 0-based: the logo is in slot 2 and the banner in slot 3.
    for (Case c : {Case{logoLayer, 1}, Case{bannerLayer, 2}}) {
        int first = 0;
        // Find the first entry that uses the routine. It must exist and must not be entry 0, and
        // every earlier entry must leave that slot empty.
        while (first < ScriptLength && routineOf(ScriptTable[first], c.slot) != c.routine)
            first++;
        ASSERT_LT(first, ScriptLength);
        EXPECT_GT(first, 0);
        for (int i = 0; i < first; i++)
            EXPECT_EQ(routineOf(ScriptTable[i], c.slot), nullptr) << "slot " << c.slot + 1 << " entry " << i;
    }
}
