#include "base/repeat.h"

#include <cstring>

namespace {

constexpr uint32_t MantissaMask = 0x7FFFFFu;
constexpr int64_t MantissaLimit = int64_t(1) << 23;

inline uint32_t bitsOf(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, 4);
    return b;
}

inline float floatOf(uint32_t b)
{
    float x;
    std::memcpy(&x, &b, 4);
    return x;
}

inline double doubleOf(uint64_t b)
{
    double x;
    std::memcpy(&x, &b, 8);
    return x;
}

// The whole number of units of x's binade that every sum adds while it stays
// inside, or false when step is not a whole or halfway-free multiple that can
// be used (x zero, subnormal or not finite; step zero or not finite; step of
// 2^23 units or more; step halfway between two whole numbers of units).
bool unitsPerStep(uint32_t bits, float step, int64_t& units)
{
    const uint32_t exponent = bits >> 23 & 0xFF;
    const uint32_t stepExponent = bitsOf(step) >> 23 & 0xFF;
    if (exponent == 0 || exponent == 0xFF || stepExponent == 0xFF || step == 0.0f)
        return false;
    // step / u in double: step has 24 significant bits and the scale is a
    // power of two within double range, so the product is exact.
    const double scale = doubleOf(uint64_t(1023 + 23 - (int(exponent) - 127)) << 52);
    double t = double(step) * scale;
    if (bits >> 31)
        t = -t;   // a negative x: its magnitude moves the other way
    if (!(t > -8388608.0 && t < 8388608.0))
        return false;
    if (t > -0.5 && t < 0.5) {
        units = 0;
        return true;
    }
    // t has at most 24 significant bits and |t| >= 1/2, so t + 0.5 is exact;
    // a whole t + 0.5 means t lies halfway.
    const double up = t + 0.5;
    const double whole = double(int64_t(up) - (double(int64_t(up)) > up));   // floor
    if (whole == up)
        return false;
    units = int64_t(whole);
    return true;
}

} // namespace

float repeatedSum(float x, float step, uint32_t count)
{
    while (count > 0) {
        const uint32_t bits = bitsOf(x);
        int64_t units;
        if (unitsPerStep(bits, step, units)) {
            // Sums j = 1 .. n land on mantissa m + j * units, which must stay
            // within 1 .. 2^23 - 1 for each to round to it.
            const int64_t m = bits & MantissaMask;
            int64_t n;
            if (units > 0)
                n = (MantissaLimit - 1 - m) / units;
            else if (units < 0)
                n = m >= 1 ? (m - 1) / -units : 0;
            else
                n = m >= 1 ? int64_t(count) : 0;
            if (n > 0) {
                if (n > int64_t(count))
                    n = count;
                x = floatOf((bits & ~MantissaMask) | uint32_t(m + n * units));
                count -= uint32_t(n);
                continue;
            }
        }
        x += step;
        count--;
    }
    return x;
}
