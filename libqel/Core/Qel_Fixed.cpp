/*
 * Implements signed 16.16 arithmetic on 32-bit integers that hold the value times 65536. Sums and
 * products go through unsigned values so that overflow wraps, while conversions from floating
 * point meet in FromDouble, which saturates. The root, logarithm and trigonometric functions make
 * a round trip through float, and both public divisions share Divide.
 */
#include "Qel_Fixed.hpp"

#include <cmath>
#include <limits>

namespace
{

// Wrap-around arithmetic through unsigned values (signed overflow is undefined).
std::int32_t WrapToInt32(std::uint32_t v)
{
    return static_cast<std::int32_t>(v);
}

std::uint32_t U(std::int32_t v)
{
    return static_cast<std::uint32_t>(v);
}

Qel_Fixed FromDouble(double x)
{
    // Truncation of a value outside 32 bits is undefined in C++: saturate.
    if (std::isnan(x))
    {
        return 0;
    }
    if (x >= 2147483647.0)
    {
        return kQel_FixedInfinity;
    }
    if (x <= -2147483648.0)
    {
        return kQel_FixedNegativeInfinity;
    }
    return static_cast<Qel_Fixed>(x);
}

// Odd results follow FromDouble's rules: the square root of a negative number is NaN and gives 0,
// and log2 of 0 gives kQel_FixedNegativeInfinity.
Qel_Fixed ApplyFloat(Qel_Fixed a, float (*f)(float))
{
    return Qel_FixedFromFloat(f(Qel_FixedToFloat(a)));
}

Qel_Fixed Divide(Qel_Fixed a, Qel_Fixed b, bool zeroOnZero)
{
    // Tested before the zero divisor, so 0 / 0 gives 0 in both modes.
    if (a == 0 || b == kQel_FixedInfinity || b == kQel_FixedNegativeInfinity)
    {
        return 0;
    }
    if (b == kQel_FixedOne)
    {
        return a;
    }
    if (b == 0)
    {
        if (zeroOnZero)
        {
            return 0;
        }
        return a > 0 ? kQel_FixedInfinity : kQel_FixedNegativeInfinity;
    }
    // Widened to 64 bits so the scaled dividend fits: 3.0 / 2.0 is 196608 * 65536 / 131072 =
    // 98304, or 1.5. A quotient too large for 32 bits keeps its low bits instead of saturating.
    std::int64_t q = (static_cast<std::int64_t>(a) * 65536) / b;
    return WrapToInt32(static_cast<std::uint32_t>(static_cast<std::uint64_t>(q)));
}

} // namespace

Qel_Fixed Qel_FixedFromInt(std::int32_t i)
{
    // Just the low 16 bits survive, so 32768 becomes -32768.0.
    return WrapToInt32((U(i) & 0xFFFFu) << 16);
}

std::int32_t Qel_FixedToInt(Qel_Fixed f)
{
    // Adding one half first rounds to nearest, with halves going up: 1.5 gives 2 and -1.5 gives
    // -1.
    return WrapToInt32(U(f) + 0x8000u) >> 16;
}

Qel_Fixed Qel_FixedFromFloat(float x)
{
    return FromDouble(static_cast<double>(x) * 65536.0);
}

float Qel_FixedToFloat(Qel_Fixed f)
{
    return static_cast<float>(f) * (1.0f / 65536.0f);
}

Qel_Fixed Qel_FixedAverage(Qel_Fixed a, Qel_Fixed b)
{
    return WrapToInt32(U(a) + U(b)) >> 1;
}

Qel_Fixed Qel_FixedDouble(Qel_Fixed a)
{
    return WrapToInt32(U(a) << 1);
}

Qel_Fixed Qel_FixedHalf(Qel_Fixed a)
{
    return a >> 1;
}

Qel_Fixed Qel_FixedQuarter(Qel_Fixed a)
{
    return a >> 2;
}

Qel_Fixed Qel_FixedEighth(Qel_Fixed a)
{
    return a >> 3;
}

Qel_Fixed Qel_FixedSixteenth(Qel_Fixed a)
{
    return a >> 4;
}

Qel_Fixed Qel_FixedAbs(Qel_Fixed a)
{
    return a < 0 ? WrapToInt32(0u - U(a)) : a;
}

Qel_Fixed Qel_FixedMin(Qel_Fixed a, Qel_Fixed b)
{
    return a < b ? a : b;
}

Qel_Fixed Qel_FixedMax(Qel_Fixed a, Qel_Fixed b)
{
    return a > b ? a : b;
}

Qel_Fixed Qel_FixedMul(Qel_Fixed a, Qel_Fixed b)
{
    // Splitting each factor into whole and fraction keeps the work in 32 bits. The rounding
    // applies to the fraction product: 1.5 * 1.5 is cross 32768 + low 16384 + high 98304 = 147456,
    // or 2.25.
    std::uint32_t loA = U(a) & 0xFFFFu;
    std::uint32_t loB = U(b) & 0xFFFFu;
    std::uint32_t cross = loB * U(a >> 16);
    std::uint32_t low = (loA * loB + 0x8000u) >> 16;
    std::uint32_t high = U(a) * U(b >> 16);
    return WrapToInt32(cross + low + high);
}

Qel_Fixed Qel_FixedDiv(Qel_Fixed a, Qel_Fixed b)
{
    return Divide(a, b, false);
}

Qel_Fixed Qel_FixedDivOrZero(Qel_Fixed a, Qel_Fixed b)
{
    return Divide(a, b, true);
}

Qel_Fixed Qel_FixedSqrt(Qel_Fixed a)
{
    return ApplyFloat(a, [](float x) { return std::sqrt(x); });
}

Qel_Fixed Qel_FixedLog2(Qel_Fixed a)
{
    return ApplyFloat(a, [](float x) { return std::log2(x); });
}

Qel_Fixed Qel_FixedCos(Qel_Fixed a)
{
    return ApplyFloat(a, [](float x) { return std::cos(x); });
}

Qel_Fixed Qel_FixedSin(Qel_Fixed a)
{
    return ApplyFloat(a, [](float x) { return std::sin(x); });
}

Qel_Fixed Qel_FixedTan(Qel_Fixed a)
{
    return ApplyFloat(a, [](float x) { return std::tan(x); });
}

float Qel_RealSqrt(float x)
{
    return std::sqrt(x);
}
