/*
 * Multiply-add-rotate generator on one global state word; every caller advances the same sequence,
 * so call order changes what each gets.
 */
#include "timeline/random.h"

uint32_t RandomState = RandomSeed;

uint32_t nextRandom(uint32_t n)
{
    uint64_t p = uint64_t(124342) * RandomState;
    uint32_t lo = uint32_t(p);
    uint32_t t = uint32_t(p >> 11);
    uint32_t s = t + 0x925u + lo;
    uint32_t r = t + s;
    RandomState = (s << 5) | (s >> 27);
    return r % n;
}

float randomFloat(uint32_t n, int32_t base)
{
    return float(int32_t(nextRandom(n) + uint32_t(base)));
}
