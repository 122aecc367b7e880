#pragma once

#include <cstdint>

extern "C"
{
    // Monotonic time in the platform's absolute unit (nanoseconds here).
    std::uint64_t Qel_GetPreciseAbsoluteTime();
    // Whole milliseconds / microseconds of a count (truncated), as float.
    float Qel_PreciseAbsoluteToMilliseconds(std::uint64_t count);
    float Qel_PreciseAbsoluteToMicroseconds(std::uint64_t count);
}
