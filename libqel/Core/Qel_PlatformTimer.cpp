/*
 * Turns frame rates into tick intervals with a lower bound and passes each tick to the callback,
 * while starting and stopping are left to subclasses.
 */
#include "Qel_PlatformTimer.hpp"

#include "Qel_MCallback.hpp"

namespace Qel
{

PlatformTimer::PlatformTimer(MCallback& callback) : fCallback(callback) {}

PlatformTimer::~PlatformTimer() = default;

void PlatformTimer::RestoreRate() {}

void PlatformTimer::ReduceRate() {}

double PlatformTimer::ClampInterval(double milliseconds)
{
    // `!(x >= min)` also catches NaN.
    if (!(milliseconds >= kMinimumInterval))
    {
        return kMinimumInterval;
    }
    return milliseconds;
}

double PlatformTimer::IntervalForFrameRate(double fps)
{
    if (!(fps > 0.0))
    {
        fps = kDefaultFrameRate;
    }
    // 60 fps gives about 16.67 ms; 2000 fps would give 0.5 ms and is raised to 1 ms.
    return ClampInterval(1000.0 / fps);
}

void PlatformTimer::Fire()
{
    fCallback();
}

} // namespace Qel
