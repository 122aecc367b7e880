#include "Qel_Time.hpp"

#include <time.h>

namespace
{

// The host's tick-to-nanosecond ratio. CLOCK_MONOTONIC counts nanoseconds, so
// it is 1/1 here; the conversions keep the ratio so a host with another tick
// only changes this.
constexpr double kTickNumerator = 1.0;
constexpr double kTickDenominator = 1.0;

// The factor is kept as the number of ticks per unit and divided by, so whole
// units come out whole (multiplying by an inexact 1e-6 would truncate 3 ms of
// ticks to 2).
std::uint64_t Convert(std::uint64_t ticks, double nanosecondsPerUnit, double& ticksPerUnit,
                      bool& computed)
{
    // Two threads computing the factor at once store the same value.
    if (!computed)
    {
        ticksPerUnit = nanosecondsPerUnit * kTickDenominator / kTickNumerator;
        computed = true;
    }
    return static_cast<std::uint64_t>(static_cast<double>(ticks) / ticksPerUnit);
}

} // namespace

extern "C" std::uint64_t Qel_GetAbsoluteTime()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000ull +
           static_cast<std::uint64_t>(now.tv_nsec);
}

extern "C" std::uint64_t Qel_AbsoluteToMilliseconds(std::uint64_t ticks)
{
    static double sFactor = 0;
    static bool sComputed = false;
    return Convert(ticks, 1000000.0, sFactor, sComputed);
}

extern "C" std::uint64_t Qel_AbsoluteToMicroseconds(std::uint64_t ticks)
{
    static double sFactor = 0;
    static bool sComputed = false;
    return Convert(ticks, 1000.0, sFactor, sComputed);
}
