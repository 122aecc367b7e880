#pragma once

#include <cstdint>

namespace Qel
{

// 0 gives 0; a power of two gives itself.
inline std::uint32_t NextPowerOf2(std::uint32_t v)
{
    v -= 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

inline bool IsPowerOf2(std::uint32_t v)
{
    return v - 1 < (v ^ (v - 1));
}

// a must be a power of two.
inline bool IsAligned(std::uint32_t v, std::uint32_t a)
{
    return (v & (a - 1)) == 0;
}

inline std::uint32_t AlignUp(std::uint32_t v, std::uint32_t a)
{
    return (v + a - 1) & ~(a - 1);
}

} // namespace Qel
