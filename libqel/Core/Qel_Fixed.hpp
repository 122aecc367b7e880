#pragma once

#include <cstdint>

// Signed 16.16 fixed point; 0x7FFFFFFF and 0x80000000 stand for +/- infinity.
// All arithmetic wraps round in 32 bits and right shifts are arithmetic.
typedef std::int32_t Qel_Fixed;

constexpr Qel_Fixed kQel_FixedOne = 0x10000;
constexpr Qel_Fixed kQel_FixedInfinity = 0x7FFFFFFF;
constexpr Qel_Fixed kQel_FixedNegativeInfinity = static_cast<Qel_Fixed>(0x80000000u);

Qel_Fixed Qel_FixedFromInt(std::int32_t i);
std::int32_t Qel_FixedToInt(Qel_Fixed f);
Qel_Fixed Qel_FixedFromFloat(float x);
float Qel_FixedToFloat(Qel_Fixed f);
Qel_Fixed Qel_FixedAverage(Qel_Fixed a, Qel_Fixed b);
Qel_Fixed Qel_FixedDouble(Qel_Fixed a);
Qel_Fixed Qel_FixedHalf(Qel_Fixed a);
Qel_Fixed Qel_FixedQuarter(Qel_Fixed a);
Qel_Fixed Qel_FixedEighth(Qel_Fixed a);
Qel_Fixed Qel_FixedSixteenth(Qel_Fixed a);
Qel_Fixed Qel_FixedAbs(Qel_Fixed a);
Qel_Fixed Qel_FixedMin(Qel_Fixed a, Qel_Fixed b);
Qel_Fixed Qel_FixedMax(Qel_Fixed a, Qel_Fixed b);
Qel_Fixed Qel_FixedMul(Qel_Fixed a, Qel_Fixed b);
// Division by 0 saturates to the infinity of the dividend's sign.
Qel_Fixed Qel_FixedDiv(Qel_Fixed a, Qel_Fixed b);
// Division by 0 gives 0.
Qel_Fixed Qel_FixedDivOrZero(Qel_Fixed a, Qel_Fixed b);
Qel_Fixed Qel_FixedSqrt(Qel_Fixed a);
Qel_Fixed Qel_FixedLog2(Qel_Fixed a);
Qel_Fixed Qel_FixedCos(Qel_Fixed a);
Qel_Fixed Qel_FixedSin(Qel_Fixed a);
Qel_Fixed Qel_FixedTan(Qel_Fixed a);
float Qel_RealSqrt(float x);
