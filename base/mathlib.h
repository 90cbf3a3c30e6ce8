// Sine, cosine and two-argument arc tangent in plain double arithmetic.
//
// The show must draw the same frames on every x86-64 machine. The C
// library's versions choose code paths by processor at run time and may
// differ in the last bit between machines, so the effects use these instead:
// only +, -, *, / and exact comparisons (no library calls, no extended
// precision, no fused multiply-add), hence the same bits everywhere.
//
// Accuracy: within 1 ulp of the exact value (largest errors seen: 0.74 ulp
// for sine and cosine, 0.82 ulp for the arc tangent); about 97% of results
// are the correctly rounded ones. Stored as floats, the results match the C
// library's in all but the rarest cases.
//
// Range of mathSin and mathCos: |x| <= MathTrigLimit (about 1.35e10). That
// covers every angle the show can reach: the fastest one, a vortex particle
// on the smallest orbit, adds 500 radians per tick to a float, which stops
// growing at 2^33 (8.6e9). Beyond the limit, and for infinities and NaN, the
// result is NaN.
#pragma once

// Just below 2^33 * pi / 2: quadrant counts up to 2^33 keep the argument
// reduction exact.
constexpr double MathTrigLimit = 13493037704.0;

double mathSin(double x);
double mathCos(double x);
// The angle of the point (x, y) in -pi .. pi, with the usual conventions for
// signed zeros and infinities: mathAtan2(+-0, +0) = +-0, mathAtan2(+-0, -0) =
// +-pi, mathAtan2(y, +-0) = +-pi/2 for y != 0. NaN in either gives NaN.
double mathAtan2(double y, double x);

// e^x, log2(x) and x^y in the same plain double arithmetic (and ldexp, frexp
// and floor, which are exact): Taylor series after reducing the argument by
// powers of two. The argument reduction uses ln 2 rounded to one double, so
// the relative error of mathExp grows with |x| (a few ulp plus about |x|
// ulp); mathLog2 is within 1e-14 relative. mathExp(x) is 0 below -700 and
// infinity from 710 on (NaN stays NaN),
// mathLog2 wants x > 0, mathPow(x, y) wants x >= 0 (0^y is 0).
double mathExp(double x);
double mathLog2(double x);
double mathPow(double x, double y);
