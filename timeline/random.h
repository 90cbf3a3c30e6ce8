// The one shared pseudo-random generator (the shake filter and the vortex
// set-up draw from the same sequence).
#pragma once
#include <cstdint>

extern uint32_t RandomState;
constexpr uint32_t RandomSeed = 61745;

// A value in 0..n-1 (n at least 1); advances RandomState.
uint32_t nextRandom(uint32_t n);
// nextRandom(n) + base as a signed 32-bit integer, converted exactly to float.
float randomFloat(uint32_t n, int32_t base);
