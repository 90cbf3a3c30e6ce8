// Sine, cosine and arc tangent from +, -, *, / alone (see mathlib.h).
//
// Sine and cosine reduce the argument to r = x - n * pi/2 with |r| <= pi/4
// (plus a hair), carried as a pair hi + lo, then evaluate the classic
// minimax polynomials for sin and cos on that interval. pi/2 is split into
// pieces of at most 20 significant bits, so n * piece is exact for every
// n <= 2^33; the pieces are taken away one by one with error-free sums, which
// keeps r accurate even where x lies very close to a multiple of pi/2.
//
// The arc tangent folds the point into the first octant (ratio t in 0..1),
// carries the rounding error of the division t = y / x as a correction,
// splits 0..1 into three intervals around 0, 0.5 and 1, and evaluates a
// minimax polynomial on the small remainder. The octant is then unfolded with
// pi/2 and pi held as hi + lo pairs.
#include "base/mathlib.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

// pi/4 rounded to double: arguments up to this need no reduction.
constexpr double PiOver4 = 0x1.921fb54442d18p-1;
constexpr double TwoOverPi = 0x1.45f306dc9c883p-1;
// Adding and taking away 1.5 * 2^52 rounds to the nearest integer (ties to
// even) for magnitudes below 2^51.
constexpr double RoundMagic = 0x1.8p52;
// Below this the polynomial terms vanish against the argument.
constexpr double TinyAngle = 0x1p-27;

// pi/2 in pieces of at most 20 significant bits each (bits 2^0 .. 2^-159),
// then the remainder to double precision.
constexpr double PiOver2Piece[8] = {
    0x1.921fap+0,   0x1.54442p-20,  0x1.a308cp-41,  0x1.31318p-61,
    0x1.8a2ep-81,   0x1.b838p-104,  0x1.a252p-120,  0x1.2704p-142,
};
constexpr double PiOver2Tail = 0x1.14cf98e804178p-160;

// pi/2 and pi as hi + lo.
constexpr double PiOver2Hi = 0x1.921fb54442d18p+0, PiOver2Lo = 0x1.1a62633145c07p-54;
constexpr double PiHi = 0x1.921fb54442d18p+1, PiLo = 0x1.1a62633145c07p-53;

// s + e == a + b exactly.
inline void twoSum(double a, double b, double& s, double& e)
{
    s = a + b;
    const double bb = s - a;
    e = (a - (s - bb)) + (b - bb);
}

// hi + lo == a * b exactly (Dekker's product; |a|, |b| well inside the range).
inline void twoProduct(double a, double b, double& hi, double& lo)
{
    constexpr double Splitter = 134217729.0;   // 2^27 + 1
    const double ca = Splitter * a, cb = Splitter * b;
    const double ah = ca - (ca - a), al = a - ah;
    const double bh = cb - (cb - b), bl = b - bh;
    hi = a * b;
    lo = ((ah * bh - hi) + ah * bl + al * bh) + al * bl;
}

// x - n * pi/2 as hi + lo, with n the nearest integer to x * 2/pi; returns n mod 4.
int reduceQuarterTurns(double x, double& hi, double& lo)
{
    const double n = (x * TwoOverPi + RoundMagic) - RoundMagic;
    double h = x, l = 0.0;
    for (double piece : PiOver2Piece) {
        double s, e;
        twoSum(h, -(n * piece), s, e);
        h = s;
        l += e;
    }
    l -= n * PiOver2Tail;
    twoSum(h, l, hi, lo);
    return static_cast<int>(static_cast<int64_t>(n) & 3);
}

// Minimax polynomials for sin and cos on |x| <= pi/4, the argument given as
// x + y with |y| tiny against x.
constexpr double S1 = -0x1.5555555555549p-3, S2 = 0x1.111111110f8a6p-7, S3 = -0x1.a01a019c161d5p-13,
                 S4 = 0x1.71de357b1fe7dp-19, S5 = -0x1.ae5e68a2b9cebp-26, S6 = 0x1.5d93a5acfd57cp-33;
constexpr double C1 = 0x1.555555555554cp-5, C2 = -0x1.6c16c16c15177p-10, C3 = 0x1.a01a019cb159p-16,
                 C4 = -0x1.27e4f809c52adp-22, C5 = 0x1.1ee9ebdb4b1c4p-29, C6 = -0x1.8fae9be8838d4p-37;

double kernelSin(double x, double y)
{
    const double z = x * x, w = z * z;
    const double r = S2 + z * (S3 + z * S4) + z * w * (S5 + z * S6);
    const double v = z * x;
    if (y == 0.0)
        return x + v * (S1 + z * r);
    return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

double kernelCos(double x, double y)
{
    const double z = x * x, w = z * z;
    const double r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
    const double hz = 0.5 * z;
    const double a = 1.0 - hz;
    return a + (((1.0 - a) - hz) + (z * r - x * y));
}

// Minimax polynomial for atan(u) = u - u * (s1 + s2) on |u| <= 0.4375.
constexpr double AT[11] = {
    0x1.555555555550dp-2,  -0x1.999999998ebc4p-3, 0x1.24924920083ffp-3, -0x1.c71c6fe231671p-4,
    0x1.745cdc54c206ep-4,  -0x1.3b0f2af749a6dp-4, 0x1.10d66a0d03d51p-4, -0x1.dde2d52defd9ap-5,
    0x1.97b4b24760debp-5,  -0x1.2b4442c6a6c2fp-5, 0x1.0ad3ae322da11p-6,
};
// atan(0.5) and atan(1) as hi + lo.
constexpr double AtanHalfHi = 0x1.dac670561bb4fp-2, AtanHalfLo = 0x1.a2b7f222f65e2p-56;
constexpr double AtanOneHi = 0x1.921fb54442d18p-1, AtanOneLo = 0x1.1a62633145c07p-55;

// atan(t + dt) as hi + lo for 0 <= t <= 1 and a tiny correction dt.
void kernelAtan(double t, double dt, double& hi, double& lo)
{
    double u, baseHi = 0.0, baseLo = 0.0;
    const bool centred = t < 0.4375;
    if (centred) {
        u = t;
    } else if (t < 0.6875) {   // around 0.5: atan(t) = atan(0.5) + atan((2t - 1) / (2 + t))
        u = (2.0 * t - 1.0) / (2.0 + t);
        baseHi = AtanHalfHi;
        baseLo = AtanHalfLo;
    } else {                   // around 1: atan(t) = pi/4 + atan((t - 1) / (t + 1))
        u = (t - 1.0) / (t + 1.0);
        baseHi = AtanOneHi;
        baseLo = AtanOneLo;
    }
    const double z = u * u, w = z * z;
    const double s1 = z * (AT[0] + w * (AT[2] + w * (AT[4] + w * (AT[6] + w * (AT[8] + w * AT[10])))));
    const double s2 = w * (AT[1] + w * (AT[3] + w * (AT[5] + w * (AT[7] + w * AT[9]))));
    // d atan(t) / dt = 1 / (1 + t^2)
    const double c = dt / (1.0 + t * t);
    if (centred) {
        hi = u;
        lo = c - u * (s1 + s2);
    } else {
        hi = baseHi;
        lo = u - ((u * (s1 + s2) - baseLo) - c);
    }
}

inline double magnitude(double v) { return v < 0.0 ? -v : v; }

} // namespace

double mathSin(double x)
{
    const double ax = magnitude(x);
    if (!(ax <= MathTrigLimit))
        return NotANumber;
    if (ax < TinyAngle)
        return x;   // also keeps the sign of a zero
    if (ax <= PiOver4)
        return kernelSin(x, 0.0);
    double hi, lo;
    switch (reduceQuarterTurns(x, hi, lo)) {
    case 0: return kernelSin(hi, lo);
    case 1: return kernelCos(hi, lo);
    case 2: return -kernelSin(hi, lo);
    default: return -kernelCos(hi, lo);
    }
}

double mathCos(double x)
{
    const double ax = magnitude(x);
    if (!(ax <= MathTrigLimit))
        return NotANumber;
    if (ax < TinyAngle)
        return 1.0;
    if (ax <= PiOver4)
        return kernelCos(x, 0.0);
    double hi, lo;
    switch (reduceQuarterTurns(x, hi, lo)) {
    case 0: return kernelCos(hi, lo);
    case 1: return -kernelSin(hi, lo);
    case 2: return -kernelCos(hi, lo);
    default: return kernelSin(hi, lo);
    }
}

double mathAtan2(double y, double x)
{
    if (y != y || x != x)
        return y + x;
    const bool yNegative = std::signbit(y), xNegative = std::signbit(x);
    const double inf = std::numeric_limits<double>::infinity();
    double r;
    if (y == 0.0) {
        // On the x axis: 0 to the right (also at x = +0), pi to the left.
        if (!xNegative)
            return y;
        r = PiHi;
    } else if (x == 0.0) {
        r = PiOver2Hi;
    } else if (magnitude(y) == inf || magnitude(x) == inf) {
        if (magnitude(x) != inf)
            r = PiOver2Hi;
        else if (magnitude(y) != inf)
            r = xNegative ? PiHi : 0.0;
        else
            r = xNegative ? 0x1.2d97c7f3321d2p+1 : PiOver4;   // 3pi/4, pi/4
    } else {
        const double ay = magnitude(y), ax = magnitude(x);
        const bool steep = ay > ax;   // fold into the first octant
        const double num = steep ? ax : ay, den = steep ? ay : ax;
        const double t = num / den;
        // The division's rounding error, carried as a correction to t. The
        // remainder num - t * den is exact where no product leaves the range.
        double dt = 0.0;
        if (t >= 0x1p-30 && den <= 0x1p995 && num >= 0x1p-916) {
            double p, pLo;
            twoProduct(t, den, p, pLo);
            dt = ((num - p) - pLo) / den;
        }
        double hi, lo;
        kernelAtan(t, dt, hi, lo);
        // Unfold: the angle from the nearer axis is theta = hi + lo.
        double s, e;
        if (!steep && !xNegative) {
            r = hi + lo;
        } else if (!steep) {   // pi - theta
            twoSum(PiHi, -hi, s, e);
            r = s + (e + (PiLo - lo));
        } else if (!xNegative) {   // pi/2 - theta
            twoSum(PiOver2Hi, -hi, s, e);
            r = s + (e + (PiOver2Lo - lo));
        } else {   // pi/2 + theta
            twoSum(PiOver2Hi, hi, s, e);
            r = s + (e + (PiOver2Lo + lo));
        }
    }
    return yNegative ? -r : r;
}

namespace {
constexpr double Ln2 = 0.69314718055994530942;
}

double mathExp(double x)
{
    if (x < -700.0)
        return 0.0;
    if (!(x < 710.0))   // overflow, or NaN
        return x * 2.0 + 0x1p1023 * 2.0;
    double k = std::floor(x / Ln2 + 0.5);
    double r = x - k * Ln2;
    double term = 1.0, sum = 1.0;
    for (int n = 1; n <= 14; ++n) {
        term = term * r / double(n);
        sum += term;
    }
    return std::ldexp(sum, int(k));
}

double mathLog2(double x)
{
    int e = 0;
    double m = std::frexp(x, &e) * 2.0;   // 1 <= m < 2
    e -= 1;
    double s = (m - 1.0) / (m + 1.0), s2 = s * s;
    double term = s, sum = 0.0;
    for (int n = 1; n <= 41; n += 2) {
        sum += term / double(n);
        term *= s2;
    }
    return double(e) + 2.0 * sum / Ln2;
}

double mathPow(double x, double y)
{
    if (x <= 0.0)
        return 0.0;
    return mathExp(y * mathLog2(x) * Ln2);
}
