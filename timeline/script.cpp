// The show script: every moment at which something changes, in song order.
//
// Each line is one entry: trigger order:row, the event run when it fires, then
// the routine and weight of layer slots 1, 2 and 3. A slot that keeps its
// routine glides from one entry's weight to the next; a new routine cuts in
// when its entry fires. On the beats, two entries share a position: the first
// (closing) ends the running ramps on the beat, the second (opening) carries
// the beat's event and the weights the next ramps start from. The last entry
// names no routine at all and ends the show.
#include <cstddef>

#include "timeline/routines.h"
#include "timeline/timeline.h"

namespace {
// Short names so that the table reads as columns.
constexpr std::nullptr_t none = nullptr;
// Each alias holds the routine's address, and fire compares these addresses slot by slot between
// an entry and the next: only the same alias in the same slot of both entries makes a glide. Plane
// moves between slots 1, 2 and 3 over the show, and each move is a cut that starts from the new
// entry's own weight. Events on nearby entries prepare it: planeSceneReset at 0:00 and 45:00,
// vortexBegin at 4:00, planeSceneDrift at 6:00, vortexSolo at 21:32 and planeSceneSpin at 27:00.
constexpr LayerFn Plane = planeSceneLayer;
// Tunnel holds slot 1 from 13:00 to 20:00, with tunnelReset as it cuts in and tunnelRoll at 16:02.
// From 64 at 16:02 to 143 at 16:10 is an 8-row glide; 4 rows in, drawFrame gives 64 + 79 x 4 / 8 =
// 103 with integer division. No weight in this table is above 255, and a glide stays between its
// two end weights, so composeFrame keeps to its 16-bit lanes.
constexpr LayerFn Tunnel = tunnelSceneLayer;
// Lens cuts into slot 1 at 33:00 at weight 0, reaches 127 by 34:00, drops to 100 and then 55 under
// the name pages, and is replaced by Face at 44:00.
constexpr LayerFn Lens = lensLayer;
// Spin arrives with spinObjectSetup at 20:00 in slot 3 at 255 and fades from 127 to 0 over the two
// rows from 21:32 to 21:34. From 21:34 it stays at 0, because the next entry names Pic2 and a
// change of routine gives no glide.
constexpr LayerFn Spin = spinObjectLayer;
// flyThroughSetup fires on the closing entry just before FlyA first takes slot 3 at 8:00. It also
// fires on the very entry that cuts FlyA back in at 44:04. FlyA fades from 127 to 0 over order 11,
// and in the last orders it falls until it reaches 0 at 49:60.
constexpr LayerFn FlyA = flightLayerA;
// FlyB cuts into slot 2 at 10:00, on the entry that runs flightSetupB. It glides from 255 to 127
// and then to 0 over orders 13 and 14, then holds at 0 until 16:00 names none.
constexpr LayerFn FlyB = flightLayerB;
// flightSetupC fires at 16:00, where no slot names FlyC, and again at 23:62 on the entry that cuts
// FlyC into slot 1. The seven nextCaption entries under FlyC are part of a total of sixteen in the
// table. drawFrame indexes CaptionTable by CaptionIndex directly, so any caption event added must
// keep that count below CaptionCount.
constexpr LayerFn FlyC = flightLayerC;
// Logo writes only its rectangle at column 125, row 88, so the rest of slot 2's frame keeps what
// was there. It glides from 0 to 127 over order 1 and back to 0 over order 2.
constexpr LayerFn Logo = logoLayer;
// Banner rises from 0 to 127 over order 3 in slot 3 and falls back to 0 over order 4. It holds 0
// until Names cuts in at 6:00.
constexpr LayerFn Banner = bannerLayer;
// faceLayer clears its whole frame, then draws face FaceIndex. The beats pair a closing entry at
// weight 0 with an opening one at 127 that runs nextFaceImage, so each face flashes and fades over
// the 8 rows to the next beat. faceLayer reads DataFaces at FaceIndex with no range check. Between
// any two resetFaceIndex entries there are at most ten nextFaceImage steps, so FaceIndex stays
// within 0 to 10. At 19:52 to 19:62, one reset and ten steps show faces 0 to 10, one row each.
constexpr LayerFn Face = faceLayer;
// fullImageLayer1 doubles DataImage1, whose bytes clampFullImage1 caps at 63 at start-up. In slot
// 3 it rises from 0 to 255 over 32:00 to 32:32, and from 127 to 0 over the 66 rows from 37:00 to
// 38:02. Halfway through that fade the weight is 127 - 127 x 33 / 66 = 127 - 63 = 64, since the
// division truncates toward zero.
constexpr LayerFn Full1 = fullImageLayer1;
// Full2 climbs in slot 2 from 48:00. Because each beat's opening entry sets its own weight, Full2
// glides from 105 up to 181 by 49:02 and then restarts at 131. From 49:60 to 50:00 is a 4-row
// segment, 64 - 60, that takes it from 241 to 255.
constexpr LayerFn Full2 = fullImageLayer2;
// Each picture layer fills only columns 0 to 315 of rows 0 to 195 of its slot's frame. Pic0 rises
// from 0 to 127 over order 14. On each beat of order 16 it glides up and then restarts 7 or 8
// lower, from 62 at 16:02 down to 7 at 16:58. It reaches 0 at 17:00.
constexpr LayerFn Pic0 = pictureLayer0;
// Pic1 enters slot 2 at 29:00. It rises from 0 to 63 over order 29 and from 63 to 255 over order
// 30, holds to 31:20, then fades to 0 over the 44 rows to 32:00.
constexpr LayerFn Pic1 = pictureLayer1;
// Pic2 cuts into slot 3 at 22:00 and reaches 127 by 23:00. It falls to 63 over the two rows from
// 23:62 to 24:00, and to 0 by 24:02.
constexpr LayerFn Pic2 = pictureLayer2;
// Pic3 takes slot 1 at 21:30 at weight 0, reaches 127 two rows later, and fades to 0 over order
// 22.
constexpr LayerFn Pic3 = pictureLayer3;
// Pic4 enters slot 2 at 37:00 and reaches 55 by 38:02. The opening entry there restarts it at 155,
// and it drops to 100 over 38:04 to 38:06. From 44:00 it falls beat by beat until it reaches 0 at
// 44:58.
constexpr LayerFn Pic4 = pictureLayer4;
// Pic5 starts at 127 in slot 3 at 24:02 and falls to 63 over the 62 rows to 25:00. It rises back
// to 127 over order 25, fades to 0 over order 26, and is cut by Plane at 27:00.
constexpr LayerFn Pic5 = pictureLayer5;
// Names rises from 0 to 127 over order 6 in slot 3. It fades from 127 to 0 over the 38 rows from
// 7:26 to 8:00, where FlyA cuts in.
constexpr LayerFn Names = nameListLayer;
// Each name page cuts into slot 3 at weight 0 on a row-4 entry and rises to 200 over the next two
// rows. Page1 holds 200 until 40:02, then falls to 0 by 40:04 as Page2 cuts in.
constexpr LayerFn Page1 = namePage1Layer;
// Page2 follows the same pattern from 40:04 to 42:04.
constexpr LayerFn Page2 = namePage2Layer;
// Page3 rises to 200 by 42:06 and is still at 200 when FlyA replaces it at 44:04, so it ends in a
// cut, not a fade.
constexpr LayerFn Page3 = namePage3Layer;
// Blank appears only at 38:02 in slot 3, gliding from 200 to 0 over the two rows before Page1 cuts
// in.
constexpr LayerFn Blank = blankLayer;
// Title falls from 255 through 127 to 0 in 16-row steps. It then stays at 0 until 50:60 names none
// in its slot. Pair none with weight 0: drawFrame draws nothing for a null routine, but
// composeFrame still mixes that slot's frame whenever its weight is not 0.
constexpr LayerFn Title = titleWordLayer;
// Group rises from 0 to 255 over 50:00 to 50:32, then falls from 255 to 0 over the 28 rows to
// 50:60.
constexpr LayerFn Group = groupWordLayer;
}

// Entries must stay in song order with rows below 64. fire measures a segment at 64 rows per
// order, so 31:20 to 32:00 gives 64 - 20 = 44 rows, while stepTimeline fires an entry once the
// packed position reaches order << 8 | row. Two entries at one position make a zero-length
// segment: at most one frame is drawn at the first entry's weights, and the second entry fires on
// that same pass. The all-none entry must stay last, since fire stops there without reading a next
// entry. If the list is shorter than ScriptLength, the leftover zeroed entries are never reached.
const ScriptEntry ScriptTable[ScriptLength] = {
    // 1: the ray-cast landscape; the logo, the banner and the name list fade
    // in and out over it; a shake at 7:22, the drift blur from 7:26.
    { 0,  0, planeSceneReset,  Plane,    0, none,     0, none,     0},
    { 1,  0, none,             Plane,   85, Logo,     0, none,     0},
    { 2,  0, none,             Plane,   85, Logo,   127, none,     0},
    { 3,  0, none,             Plane,  127, Logo,     0, Banner,   0},
    { 4,  0, vortexBegin,      Plane,  127, none,     0, Banner, 127},
    { 5,  0, none,             Plane,  170, none,     0, Banner,   0},
    { 6,  0, planeSceneDrift,  Plane,  200, none,     0, Names,    0},
    { 7,  0, none,             Plane,  127, none,     0, Names,  127},
    { 7, 22, shakeArm,         Plane,  127, none,     0, Names,  127},
    { 7, 22, shakeTrigger,     Plane,  127, none,     0, Names,  127},
    { 7, 26, shakeOff,         Plane,  127, none,     0, Names,  127},
    { 7, 26, selectDriftBlur,  Plane,  127, none,     0, Names,  127},

    // 2: the landscape fades out under flights A and B; captions 1 to 5.
    { 8,  0, flyThroughSetup,  Plane,  255, none,     0, Names,    0},
    { 8,  0, nextCaption,      Plane,  255, none,     0, FlyA,     0},
    { 9,  0, nextCaption,      Plane,  127, none,     0, FlyA,   127},
    {10,  0, flightSetupB,     Plane,    0, FlyB,     0, FlyA,   255},
    {10,  0, nextCaption,      Plane,    0, FlyB,     0, FlyA,   255},
    {11,  0, nextCaption,      none,     0, FlyB,   127, FlyA,   127},
    {12,  0, nextCaption,      none,     0, FlyB,   255, FlyA,     0},

    // 3: the tunnel and picture 0 rise while flight B fades out.
    {13,  0, tunnelReset,      Tunnel,   0, FlyB,   255, none,     0},
    {13,  0, none,             Tunnel,   0, FlyB,   255, none,     0},
    {14,  0, none,             Tunnel, 127, FlyB,   127, Pic0,     0},
    {15,  0, none,             Tunnel, 127, FlyB,     0, Pic0,   127},

    // 4: a face on every beat over the rolling tunnel. Order 16: the face in
    // slot 2, the tunnel ramping up and picture 0 down from beat to beat.
    {16,  0, flightSetupC,     Tunnel, 127, none,     0, Pic0,   127},
    {16,  0, none,             Tunnel, 127, none,     0, Pic0,   127},
    {16,  2, tunnelRoll,       Tunnel,  64, Face,   127, Pic0,    62},
    {16,  2, resetFaceIndex,   Tunnel,  64, Face,   127, Pic0,    62},
    {16, 10, none,             Tunnel, 143, Face,     0, Pic0,   111},
    {16, 10, nextFaceImage,    Tunnel,  71, Face,   127, Pic0,    55},
    {16, 18, none,             Tunnel, 159, Face,     0, Pic0,    95},
    {16, 18, nextFaceImage,    Tunnel,  79, Face,   127, Pic0,    47},
    {16, 26, none,             Tunnel, 175, Face,     0, Pic0,    79},
    {16, 26, nextFaceImage,    Tunnel,  87, Face,   127, Pic0,    39},
    {16, 34, none,             Tunnel, 191, Face,     0, Pic0,    63},
    {16, 34, nextFaceImage,    Tunnel,  95, Face,   127, Pic0,    31},
    {16, 42, none,             Tunnel, 207, Face,     0, Pic0,    47},
    {16, 42, nextFaceImage,    Tunnel, 103, Face,   127, Pic0,    23},
    {16, 50, none,             Tunnel, 223, Face,     0, Pic0,    31},
    {16, 50, nextFaceImage,    Tunnel, 111, Face,   127, Pic0,    15},
    {16, 58, none,             Tunnel, 239, Face,     0, Pic0,    15},
    {16, 58, nextFaceImage,    Tunnel, 119, Face,   127, Pic0,     7},
    // The face holds 127 to 17:00 and is cut there.
    {17,  0, none,             Tunnel, 255, none,     0, Pic0,     0},
    // Orders 17 and 18: the face in slot 3, the tunnel dipping on each beat.
    {17,  2, none,             Tunnel, 255, none,     0, Face,     0},
    {17,  2, nextFaceImage,    Tunnel, 127, none,     0, Face,   127},
    {17, 10, none,             Tunnel, 255, none,     0, Face,     0},
    {17, 10, nextFaceImage,    Tunnel, 127, none,     0, Face,   127},
    {17, 18, none,             Tunnel, 255, none,     0, Face,     0},
    {17, 18, nextFaceImage,    Tunnel, 127, none,     0, Face,   127},
    {17, 26, none,             Tunnel, 255, none,     0, Face,     0},
    {17, 26, resetFaceIndex,   Tunnel, 127, none,     0, Face,   127},
    {17, 34, none,             Tunnel, 255, none,     0, Face,     0},
    {17, 34, nextFaceImage,    Tunnel, 127, none,     0, Face,   127},
    {17, 42, none,             Tunnel, 255, none,     0, Face,     0},
    {17, 42, nextFaceImage,    Tunnel, 127, none,     0, Face,   127},
    {17, 50, none,             Tunnel, 255, none,     0, Face,     0},
    {17, 50, nextFaceImage,    Tunnel, 127, none,     0, Face,   127},
    {17, 58, none,             Tunnel, 255, none,     0, Face,     0},
    {17, 58, nextFaceImage,    Tunnel, 127, none,     0, Face,   127},
    {18,  2, none,             Tunnel, 255, none,     0, Face,     0},
    {18,  2, nextFaceImage,    Tunnel, 127, none,     0, Face,   127},
    {18, 10, none,             Tunnel, 255, none,     0, Face,     0},
    {18, 10, nextFaceImage,    Tunnel, 127, none,     0, Face,   127},
    {18, 18, none,             Tunnel, 255, none,     0, Face,     0},
    {18, 18, nextFaceImage,    Tunnel, 127, none,     0, Face,   127},
    {18, 26, none,             Tunnel, 255, none,     0, Face,     0},
    {18, 26, nextFaceImage,    Tunnel, 127, none,     0, Face,   127},
    {18, 34, none,             Tunnel, 255, none,     0, Face,     0},
    {18, 34, nextFaceImage,    Tunnel, 127, none,     0, Face,   127},
    {18, 42, none,             Tunnel, 255, none,     0, Face,     0},
    {18, 42, nextFaceImage,    Tunnel, 127, none,     0, Face,   127},
    {18, 50, none,             Tunnel, 255, none,     0, Face,     0},
    {18, 50, resetFaceIndex,   Tunnel, 127, none,     0, Face,   127},
    {18, 58, none,             Tunnel, 255, none,     0, Face,     0},
    // The tunnel sinks to 63; then the eleven faces, one per row.
    {19, 52, none,             Tunnel,  63, none,     0, none,     0},
    {19, 52, resetFaceIndex,   Tunnel,  63, none,     0, Face,   192},
    {19, 53, nextFaceImage,    Tunnel,  63, none,     0, Face,   192},
    {19, 54, nextFaceImage,    Tunnel,  63, none,     0, Face,   192},
    {19, 55, nextFaceImage,    Tunnel,  63, none,     0, Face,   192},
    {19, 56, nextFaceImage,    Tunnel,  63, none,     0, Face,   192},
    {19, 57, nextFaceImage,    Tunnel,  63, none,     0, Face,   192},
    {19, 58, nextFaceImage,    Tunnel,  63, none,     0, Face,   192},
    {19, 59, nextFaceImage,    Tunnel,  63, none,     0, Face,   192},
    {19, 60, nextFaceImage,    Tunnel,  63, none,     0, Face,   192},
    {19, 61, nextFaceImage,    Tunnel,  63, none,     0, Face,   192},
    {19, 62, nextFaceImage,    Tunnel,  63, none,     0, Face,   192},

    // 5: the spinning object; a shake at 21:30.
    {20,  0, spinObjectSetup,  Tunnel,   0, none,     0, Spin,   255},
    {21,  0, none,             none,     0, none,     0, Spin,   255},
    {21, 30, shakeArm,         none,     0, none,     0, Spin,   255},
    {21, 30, shakeTrigger,     Pic3,     0, none,     0, Spin,   255},

    // 6: the vortex alone between pictures 3 and 2; the plain blur.
    {21, 32, vortexSolo,       Pic3,   127, Plane,    0, Spin,   127},
    {21, 32, selectPlainBlur,  Pic3,   127, Plane,    0, Spin,   127},
    {21, 34, shakeOff,         Pic3,   127, Plane,  127, Spin,     0},
    {22,  0, none,             Pic3,   127, Plane,  127, Pic2,     0},
    {23,  0, none,             Pic3,     0, Plane,  127, Pic2,   127},

    // 7: flight C under captions 6 to 12; a shake at 23:62, the drift blur,
    // pictures 5 and 1 and the spinning landscape.
    {23, 62, shakeArm,         none,     0, Plane,  127, Pic2,   127},
    {23, 62, shakeTrigger,     none,     0, Plane,  127, Pic2,   127},
    {23, 62, flightSetupC,     FlyC,     0, Plane,  127, Pic2,   127},
    {24,  0, selectDriftBlur,  FlyC,   127, Plane,   63, Pic2,    63},
    {24,  2, shakeOff,         FlyC,   255, Plane,    0, Pic2,     0},
    {24,  2, shakeOff,         FlyC,   255, none,     0, Pic5,   127},
    {25,  0, nextCaption,      FlyC,   127, none,     0, Pic5,    63},
    {26,  0, nextCaption,      FlyC,   192, none,     0, Pic5,   127},
    {27,  0, planeSceneSpin,   FlyC,   255, none,     0, Pic5,     0},
    {27,  0, nextCaption,      FlyC,   255, none,     0, Plane,    0},
    {28,  0, nextCaption,      FlyC,   127, none,     0, Plane,  127},
    {29,  0, nextCaption,      FlyC,   127, Pic1,     0, Plane,  127},
    {30,  0, nextCaption,      FlyC,    63, Pic1,    63, Plane,  127},
    {31,  0, nextCaption,      FlyC,     0, Pic1,   255, Plane,    0},
    {31, 20, none,             none,     0, Pic1,   255, none,     0},

    // 8: full image 1, then the lens over it; caption 13, the plain blur;
    // the shake armed at 36:00 and triggered from 36:02.
    {32,  0, nextCaption,      none,     0, Pic1,     0, Full1,    0},
    {32,  0, selectPlainBlur,  none,     0, Pic1,     0, Full1,    0},
    {32, 32, none,             none,     0, none,     0, Full1,  255},
    {33,  0, none,             Lens,     0, none,     0, Full1,  255},
    {34,  0, none,             Lens,   127, none,     0, Full1,  127},
    {35,  0, none,             Lens,   127, none,     0, Full1,  127},
    {35,  0, none,             Lens,   127, none,     0, Full1,  127},
    {36,  0, shakeArm,         Lens,   127, none,     0, Full1,  127},
    {36,  2, shakeTrigger,     Lens,   127, none,     0, Full1,  127},
    {36, 32, shakeTrigger,     Lens,   127, none,     0, Full1,  127},
    {37,  0, shakeTrigger,     Lens,   127, Pic4,     0, Full1,  127},
    {38,  2, shakeTrigger,     Lens,   100, Pic4,    55, Full1,    0},
    {38,  2, none,             Lens,   100, Pic4,   155, Blank,  200},

    // 9: the three name pages over the lens and picture 4, two orders each;
    // the shake triggered twice an order.
    {38,  4, none,             Lens,   100, Pic4,   155, Blank,    0},
    {38,  4, none,             Lens,   100, Pic4,   155, Page1,    0},
    {38,  6, none,             Lens,    55, Pic4,   100, Page1,  200},
    {38, 32, shakeTrigger,     Lens,    55, Pic4,   100, Page1,  200},
    {39,  0, shakeTrigger,     Lens,    55, Pic4,   100, Page1,  200},
    {40,  2, shakeTrigger,     Lens,    55, Pic4,   100, Page1,  200},
    {40,  4, none,             Lens,    55, Pic4,   100, Page1,    0},
    {40,  4, none,             Lens,    55, Pic4,   100, Page2,    0},
    {40,  6, none,             Lens,    55, Pic4,   100, Page2,  200},
    {40, 32, shakeTrigger,     Lens,    55, Pic4,   100, Page2,  200},
    {41,  0, shakeTrigger,     Lens,    55, Pic4,   100, Page2,  200},
    {42,  2, shakeTrigger,     Lens,    55, Pic4,   100, Page2,  200},
    {42,  4, none,             Lens,    55, Pic4,   100, Page2,    0},
    {42,  4, none,             Lens,    55, Pic4,   100, Page3,    0},
    {42,  6, none,             Lens,    55, Pic4,   100, Page3,  200},
    {42, 32, shakeTrigger,     Lens,    55, Pic4,   100, Page3,  200},
    {43,  0, shakeTrigger,     Lens,    55, Pic4,   100, Page3,  200},

    // 10: faces on the beat while picture 4 fades out and flight A comes
    // back (with the drift blur); the shake off at 44:32.
    {44,  0, resetFaceIndex,   Face,     0, Pic4,   100, Page3,  200},
    {44,  2, shakeTrigger,     Face,     2, Pic4,    98, Page3,  200},
    {44,  4, flyThroughSetup,  Face,     2, Pic4,    96, FlyA,     0},
    {44, 10, none,             Face,     0, Pic4,   109, FlyA,     1},
    {44, 10, nextFaceImage,    Face,     7, Pic4,    86, FlyA,    26},
    {44, 18, none,             Face,     0, Pic4,    91, FlyA,    19},
    {44, 18, nextFaceImage,    Face,    15, Pic4,    72, FlyA,    55},
    {44, 26, none,             Face,     0, Pic4,    73, FlyA,    37},
    {44, 26, nextFaceImage,    Face,    30, Pic4,    58, FlyA,    84},
    {44, 32, shakeOff,         Face,    34, Pic4,    56, FlyA,    53},
    {44, 34, none,             Face,     0, Pic4,    55, FlyA,    55},
    {44, 34, nextFaceImage,    Face,    44, Pic4,    44, FlyA,   113},
    {44, 42, none,             Face,     0, Pic4,    37, FlyA,    73},
    {44, 42, nextFaceImage,    Face,    58, Pic4,    30, FlyA,   142},
    {44, 50, none,             Face,     0, Pic4,    19, FlyA,    91},
    {44, 50, nextFaceImage,    Face,    72, Pic4,    15, FlyA,   171},
    {44, 58, none,             Face,     0, Pic4,     1, FlyA,   109},
    {44, 58, nextFaceImage,    Face,    86, Pic4,     0, FlyA,   200},

    // 11: faces on the beat over the landscape and flight A; captions 14
    // and 15.
    {45,  0, planeSceneReset,  Face,    63, Plane,   96, FlyA,    96},
    {45,  2, none,             Face,     0, Plane,  127, FlyA,   127},
    {45,  2, nextFaceImage,    Face,    63, Plane,   96, FlyA,    96},
    {45, 10, none,             Face,     0, Plane,  127, FlyA,   127},
    {45, 10, nextFaceImage,    Face,    63, Plane,   96, FlyA,    96},
    {45, 18, none,             Face,     0, Plane,  127, FlyA,   127},
    {45, 18, nextFaceImage,    Face,    63, Plane,   96, FlyA,    96},
    {45, 26, none,             Face,     0, Plane,  127, FlyA,   127},
    {45, 26, resetFaceIndex,   Face,    63, Plane,   96, FlyA,    96},
    {45, 34, none,             Face,     0, Plane,  127, FlyA,   127},
    {45, 34, nextFaceImage,    Face,    63, Plane,   96, FlyA,    96},
    {45, 42, none,             Face,     0, Plane,  127, FlyA,   127},
    {45, 42, nextFaceImage,    Face,    63, Plane,   96, FlyA,    96},
    {45, 50, none,             Face,     0, Plane,  127, FlyA,   127},
    {45, 50, nextFaceImage,    Face,    63, Plane,   96, FlyA,    96},
    {45, 58, none,             Face,     0, Plane,  127, FlyA,   127},
    {45, 58, nextFaceImage,    Face,    63, Plane,   96, FlyA,    96},
    {46,  0, nextCaption,      Face,     0, Plane,  127, FlyA,   127},
    {46,  2, none,             Face,     0, Plane,  127, FlyA,   127},
    {46,  2, nextFaceImage,    Face,    63, Plane,   96, FlyA,    96},
    {46, 10, none,             Face,     0, Plane,  127, FlyA,   127},
    {46, 10, nextFaceImage,    Face,    63, Plane,   96, FlyA,    96},
    {46, 18, none,             Face,     0, Plane,  127, FlyA,   127},
    {46, 18, nextFaceImage,    Face,    63, Plane,   96, FlyA,    96},
    {46, 26, none,             Face,     0, Plane,  127, FlyA,   127},
    {46, 26, nextFaceImage,    Face,    63, Plane,   96, FlyA,    96},
    {46, 34, none,             Face,     0, Plane,  127, FlyA,   127},
    {46, 34, nextFaceImage,    Face,    63, Plane,   96, FlyA,    96},
    {46, 42, none,             Face,     0, Plane,  127, FlyA,   127},
    {46, 42, nextFaceImage,    Face,    63, Plane,   96, FlyA,    96},
    {46, 50, none,             Face,     0, Plane,  127, FlyA,   127},
    {46, 50, resetFaceIndex,   Face,    63, Plane,   96, FlyA,    96},
    {46, 58, none,             Face,     0, Plane,  127, FlyA,   127},
    {46, 58, nextFaceImage,    Face,    63, Plane,   96, FlyA,    96},
    {47,  0, nextCaption,      Face,     0, Plane,  127, FlyA,   127},
    {47,  2, none,             Face,     0, Plane,  127, FlyA,   127},
    {47,  2, nextFaceImage,    Face,    63, Plane,   96, FlyA,    96},
    {47, 10, none,             Face,     0, Plane,  127, FlyA,   127},
    {47, 10, nextFaceImage,    Face,    63, Plane,   96, FlyA,    96},
    {47, 18, none,             Face,     0, Plane,  127, FlyA,   127},
    {47, 18, nextFaceImage,    Face,    63, Plane,   96, FlyA,    96},
    {47, 26, none,             Face,     0, Plane,  127, FlyA,   127},
    {47, 26, nextFaceImage,    Face,    63, Plane,   96, FlyA,    96},
    {47, 34, none,             Face,     0, Plane,  127, FlyA,   127},
    {47, 34, nextFaceImage,    Face,    63, Plane,   96, FlyA,    96},
    {47, 42, none,             Face,     0, Plane,  127, FlyA,   127},
    {47, 42, nextFaceImage,    Face,    63, Plane,   96, FlyA,    96},
    {47, 50, none,             Face,     0, Plane,  127, FlyA,   127},
    {47, 50, nextFaceImage,    Face,    63, Plane,   96, FlyA,    96},
    {47, 58, none,             Face,     0, Plane,  127, FlyA,   127},
    {47, 58, nextFaceImage,    Face,    63, Plane,   96, FlyA,    96},

    // 12: full image 2 rises while the faces and flight A fade; caption 16,
    // the shake armed (never triggered again), the plain blur.
    {48,  0, nextCaption,      Face,     0, Full2,    0, FlyA,   100},
    {48,  0, shakeArm,         Face,     0, Full2,    0, FlyA,   100},
    {48,  2, selectPlainBlur,  Face,     0, Full2,    0, FlyA,   100},
    {48,  2, nextFaceImage,    Face,    96, Full2,    0, FlyA,   100},
    {48, 10, none,             Face,     0, Full2,   13, FlyA,    94},
    {48, 10, resetFaceIndex,   Face,    90, Full2,   13, FlyA,    94},
    {48, 18, none,             Face,     0, Full2,   26, FlyA,    88},
    {48, 18, nextFaceImage,    Face,    84, Full2,   26, FlyA,    88},
    {48, 26, none,             Face,     0, Full2,   40, FlyA,    82},
    {48, 26, nextFaceImage,    Face,    78, Full2,   40, FlyA,    82},
    {48, 34, none,             Face,     0, Full2,   66, FlyA,    75},
    {48, 34, nextFaceImage,    Face,    72, Full2,   66, FlyA,    75},
    {48, 42, none,             Face,     0, Full2,   79, FlyA,    70},
    {48, 42, nextFaceImage,    Face,    66, Full2,   79, FlyA,    70},
    {48, 50, none,             Face,     0, Full2,   92, FlyA,    64},
    {48, 50, nextFaceImage,    Face,    60, Full2,   92, FlyA,    64},
    {48, 58, none,             Face,     0, Full2,  105, FlyA,    58},
    {48, 58, nextFaceImage,    Face,    54, Full2,  105, FlyA,    58},
    {49,  2, none,             Face,     0, Full2,  181, FlyA,   102},
    {49,  2, nextFaceImage,    Face,    48, Full2,  131, FlyA,    52},
    {49, 10, none,             Face,     0, Full2,  192, FlyA,    94},
    {49, 10, nextFaceImage,    Face,    42, Full2,  144, FlyA,    46},
    {49, 18, none,             Face,     0, Full2,  199, FlyA,    82},
    {49, 18, nextFaceImage,    Face,    36, Full2,  157, FlyA,    40},
    {49, 26, none,             Face,     0, Full2,  206, FlyA,    70},
    {49, 26, nextFaceImage,    Face,    30, Full2,  170, FlyA,    34},
    {49, 34, none,             Face,     0, Full2,  213, FlyA,    58},
    {49, 34, resetFaceIndex,   Face,    24, Full2,  183, FlyA,    28},
    {49, 42, none,             Face,     0, Full2,  220, FlyA,    46},
    {49, 42, nextFaceImage,    Face,    18, Full2,  196, FlyA,    22},
    {49, 50, none,             Face,     0, Full2,  227, FlyA,    34},
    {49, 50, nextFaceImage,    Face,    12, Full2,  209, FlyA,    16},
    {49, 58, none,             Face,     0, Full2,  234, FlyA,    22},
    {49, 58, nextFaceImage,    Face,     6, Full2,  222, FlyA,    10},
    {49, 60, none,             Face,     0, Full2,  241, FlyA,     0},

    // 13: the two closing words over full image 2, then the end.
    {50,  0, none,             Title,  255, Full2,  255, Group,    0},
    {50, 16, none,             Title,  127, Full2,  255, Group,  127},
    {50, 32, none,             Title,    0, Full2,  255, Group,  255},
    {50, 60, none,             none,     0, Full2,    0, Group,    0},
    {50, 62, none,             none,     0, none,     0, none,     0},
};
