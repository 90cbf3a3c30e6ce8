// The timeline's own events: switches and counters.
#include "startup/filters.h"
#include "timeline/routines.h"
#include "timeline/timeline.h"

void nextCaption() { CaptionIndex += 1; }
void resetFaceIndex() { FaceIndex = 0; }
void nextFaceImage() { FaceIndex += 1; }
void selectDriftBlur() { PostFilterSlots[0] = driftBlurFilter; }
void selectPlainBlur() { PostFilterSlots[0] = blurFilter; }

void shakeArm()
{
    // The clock first, so the first frame that shakes already sees 1000.
    EffectTicks.store(1000);
    PostFilterSlots[1] = shakeFilter;
}

void shakeTrigger() { EffectTicks.store(0); }
void shakeOff() { PostFilterSlots[1] = noOpFilter; }
