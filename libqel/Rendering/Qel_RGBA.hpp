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

// Packed colours: red in bits 0-7 ... alpha in bits 24-31.
std::uint32_t ColorZero();
std::uint32_t ColorWhite();

} // namespace Qel
