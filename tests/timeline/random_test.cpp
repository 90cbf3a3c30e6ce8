/*
 * Checks the random generator against values recorded from RandomSeed: results, states after each
 * draw, and the range of the float helper. Each test resets RandomState first, since the generator
 * keeps its state in that one global.
 */
#include <gtest/gtest.h>

#include "timeline/random.h"

TEST(Random, KnownSequenceFromSeed)
{
    RandomState = RandomSeed;
    const uint32_t expected50[10] = {39, 29, 41, 29, 17, 49, 1, 41, 3, 23};
    const uint32_t states[5] = {986797209, 614055275, 3929139326u, 4201963282u, 4234022139u};
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(nextRandom(50), expected50[i]) << i;
        if (i < 5) {
            EXPECT_EQ(RandomState, states[i]) << i;
        }
    }
    RandomState = RandomSeed;
    const uint32_t expected2000[5] = {1389, 779, 191, 1079, 717};
    for (uint32_t e : expected2000)
        EXPECT_EQ(nextRandom(2000), e);
}

TEST(Random, OneAlwaysGivesZeroButAdvances)
{
    RandomState = RandomSeed;
    EXPECT_EQ(nextRandom(1), 0u);
    // The state after one draw matches the first state of the range-50 run, so the range does not
    // change how the state advances.
    EXPECT_EQ(RandomState, 986797209u);
    RandomState = RandomSeed;
    for (int i = 0; i < 1000; i++) {
        // A range of 500 offset by -250 must stay within -250 to 249.
        float f = randomFloat(500, -250);
        EXPECT_GE(f, -250.0f);
        EXPECT_LE(f, 249.0f);
    }
}
