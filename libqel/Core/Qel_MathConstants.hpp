#pragma once

namespace Qel
{

// The float epsilon (FLT_EPSILON) the geometry, transform and paint code
// compares lengths and scales against.
constexpr float kEpsilon = 1.1920929e-7f;

constexpr float kPi = 3.14159265358979323846f;

} // namespace Qel
