// Exact arithmetic shared by every subsystem.
//
// The show's numbers are those of a 32-bit machine: integers wrap modulo 2^32,
// right shifts of signed values are arithmetic, and every float-to-integer
// conversion rounds to nearest with ties to even, a value that is not finite
// or does not fit in 32 bits becoming -2147483648. C++ leaves signed overflow
// and out-of-range conversions undefined, so all of that goes through here.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

// The low 32 bits of a double's representation, as an int32.
inline int32_t lowWord(double x)
{
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

// Float to integer: round to nearest, ties to even; NaN, infinities and values
// outside the signed 32-bit range give INT32_MIN (the "integer indefinite").
inline int32_t roundToInt(double x)
{
#if defined(__x86_64__) && defined(__SSE2__)
    // One conversion in the current rounding mode (nearest, ties to even),
    // which itself gives INT32_MIN for every such value.
    return _mm_cvtsd_si32(_mm_set_sd(x));
#else
    // x rounds into the int32 range exactly when it lies in
    // [-2^31 - 0.5, 2^31 - 0.5) (ties to even: -2^31 - 0.5 goes up to -2^31,
    // 2^31 - 0.5 up to 2^31); NaN does not. Such an x plus 1.5 * 2^52 is x
    // rounded to an integer n, ties to even, in the current rounding mode
    // (nearest), because numbers in that binade are whole; its significand
    // holds 2^51 + n, whose low 32 bits are n as an int32. No conversion
    // instruction: WebAssembly engines check each of theirs for the range.
    if (!(x >= -2147483648.5 && x < 2147483647.5))
        return INT32_MIN;
    return lowWord(x + 6755399441055744.0);
#endif
}

// Double to float: one rounding to nearest, kept as a real step. Float values
// worked out through wider expressions must be rounded exactly where the code
// says so; an optimiser that evaluates several such chains side by side has
// been seen to carry the wider value on and skip a rounding. The empty asm
// makes the rounded float a value it cannot see through, on every compiler
// and at every optimisation level, at the cost of one register move at most.
inline float toFloat(double x)
{
    float f = static_cast<float>(x);
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __asm__("" : "+x"(f));
#elif defined(__GNUC__) && defined(__wasm__)
    __asm__("" : "+r"(f));
#else
    volatile float v = f;
    f = v;
#endif
    return f;
}

// Wrapping 32-bit signed arithmetic.
inline int32_t wrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(uint32_t(a) + uint32_t(b)); }
inline int32_t wrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(uint32_t(a) - uint32_t(b)); }
inline int32_t wrapMul(int32_t a, int32_t b) { return static_cast<int32_t>(uint32_t(a) * uint32_t(b)); }
// Arithmetic right shift (defined for negative values since C++20).
inline int32_t sar(int32_t a, unsigned n) { return a >> n; }
