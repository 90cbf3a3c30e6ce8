// A float stepped by the same float many times over, without doing every
// step, for exactly the value the single float sums give.
#pragma once
#include <cstdint>

// x after count float sums x += step, each rounded to nearest as a single
// float addition rounds it.
//
// Within one binade [2^k, 2^(k+1)) of |x| the floats are the multiples of
// one unit u = 2^(k-23). With step / u (exact in double) not halfway between
// two whole numbers, every sum that stays more than half a unit inside the
// binade adds the same whole number q of units, the nearest one: the float
// nearest to x + step is then x + q u, whatever x is. So as long as the sums
// stay inside, count sums add count * q units to x's bits at once. A sum
// that would leave the binade or land near its ends, a halfway step, zeros,
// subnormals, infinities and NaN take single float additions.
float repeatedSum(float x, float step, uint32_t count);
