#pragma once

#include <cstdint>

// The monotonic clock in host ticks (nanoseconds on Linux) and its conversions.
extern "C"
{
    std::uint64_t Qel_GetAbsoluteTime();
    std::uint64_t Qel_AbsoluteToMilliseconds(std::uint64_t ticks);
    std::uint64_t Qel_AbsoluteToMicroseconds(std::uint64_t ticks);
}
