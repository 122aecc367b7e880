#include "Qel_PreciseTime.hpp"

#include <time.h>

extern "C" std::uint64_t Qel_GetPreciseAbsoluteTime()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
           static_cast<std::uint64_t>(now.tv_nsec);
}

// The absolute unit is the nanosecond, so the time base is 1/1.
extern "C" float Qel_PreciseAbsoluteToMilliseconds(std::uint64_t count)
{
    return static_cast<float>(count / 1000000u);
}

extern "C" float Qel_PreciseAbsoluteToMicroseconds(std::uint64_t count)
{
    return static_cast<float>(count / 1000u);
}
