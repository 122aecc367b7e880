/*
 * Scales colour bytes by alpha and converts them to and from a 32-bit packed form with red in the
 * lowest byte.
 */
#include "Qel_RGBA.hpp"

namespace Qel
{

void RGBA::ModulateAlpha(std::uint8_t alpha)
{
    if (alpha != 255)
    {
        // The shift divides by 256: 255 scaled by 128 gives 32640 >> 8 = 127. Full alpha is
        // skipped because 255 * 255 >> 8 would lower it to 254.
        a = static_cast<std::uint8_t>((a * alpha) >> 8);
    }
}

void RGBA::PremultiplyAlpha()
{
    if (a != 255)
    {
        r = static_cast<std::uint8_t>((r * a) >> 8);
        g = static_cast<std::uint8_t>((g * a) >> 8);
        b = static_cast<std::uint8_t>((b * a) >> 8);
    }
}

std::uint32_t RGBA::Packed() const
{
    return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) |
           (static_cast<std::uint32_t>(b) << 16) | (static_cast<std::uint32_t>(a) << 24);
}

RGBA RGBA::FromPacked(std::uint32_t packed)
{
    RGBA c;
    c.r = packed & 0xFF;
    c.g = (packed >> 8) & 0xFF;
    c.b = (packed >> 16) & 0xFF;
    c.a = (packed >> 24) & 0xFF;
    return c;
}

std::uint32_t ColorZero()
{
    return 0;
}

std::uint32_t ColorWhite()
{
    return 0xFFFFFFFFu;
}

} // namespace Qel
