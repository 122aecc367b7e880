/*
 * Supplies nanosecond time from the monotonic clock, or from a saved base plus accumulated frame
 * time while virtual mode is on.
 */
#include "Qel_Clock.hpp"

#include <cmath>
#include <ctime>

namespace Qel
{

namespace
{
bool sVirtual = false;
uint64_t sVirtualBase = 0;
double sVirtualMs = 0.0;

uint64_t MonotonicNow()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}
} // namespace

uint64_t Clock::Now()
{
    if (sVirtual)
    {
        // Rounding happens only on reading, so it does not add up: three frames at 60 fps give
        // 50,000,000 ns.
        return sVirtualBase + static_cast<uint64_t>(std::llround(sVirtualMs * 1e6));
    }
    return MonotonicNow();
}

void Clock::SetVirtual(bool enabled)
{
    // Enabling again keeps the time already accumulated.
    if (enabled && !sVirtual)
    {
        sVirtualBase = MonotonicNow();
        sVirtualMs = 0.0;
    }
    sVirtual = enabled;
}

bool Clock::IsVirtual()
{
    return sVirtual;
}

void Clock::AdvanceFrame(int fps)
{
    if (sVirtual && fps > 0)
    {
        sVirtualMs += 1000.0 / fps;
    }
}

} // namespace Qel
