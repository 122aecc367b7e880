#include "input/Qel_AccelerometerFilter.hpp"

namespace Qel
{

namespace
{

constexpr double kFilterFactor = 0.1;
// A shake is an instant acceleration of 2 g or more (squared: 4) ...
constexpr double kShakeSquared = 4.0;
// ... at least this long after the previous shake, in seconds.
constexpr double kShakeInterval = 0.5;

} // namespace

AccelerometerFilter::Result AccelerometerFilter::Add(double x, double y, double z, double time)
{
    Result r{};
    const double raw[3] = {x, y, z};
    double magnitude = 0.0;
    for (int i = 0; i < 3; ++i)
    {
        fGravity[i] = fGravity[i] * (1.0 - kFilterFactor) + raw[i] * kFilterFactor;
        r.gravity[i] = fGravity[i];
        r.raw[i] = raw[i];
        r.instant[i] = raw[i] - fGravity[i];
        magnitude += r.instant[i] * r.instant[i];
    }
    if (magnitude >= kShakeSquared && time - fLastShake > kShakeInterval)
    {
        r.isShake = true;
        fLastShake = time;
    }
    r.send = fLastTime >= 0.0;
    r.deltaTime = r.send ? time - fLastTime : 0.0;
    fLastTime = time;
    return r;
}

} // namespace Qel
