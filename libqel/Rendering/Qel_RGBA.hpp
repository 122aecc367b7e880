#pragma once

#include <cstdint>

namespace Qel
{

struct RGBA
{
    std::uint8_t r, g, b, a;

    void ModulateAlpha(std::uint8_t alpha);
    void PremultiplyAlpha();

    std::uint32_t Packed() const;
    static RGBA FromPacked(std::uint32_t packed);
};

// A colour byte times this is its 0..1 value.
constexpr float kByteToUnit = 0.003921569f;

// Packed colours: red in bits 0-7 ... alpha in bits 24-31.
std::uint32_t ColorZero();
std::uint32_t ColorWhite();

} // namespace Qel
