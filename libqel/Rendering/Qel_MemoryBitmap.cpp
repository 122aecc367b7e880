/*
 * Keeps a block of pixels on the C heap, allocated in the constructor and freed in the destructor.
 * The stored width and height describe the pixels as laid out in memory, while the upright sizes
 * exchange them when the orientation is a quarter turn. Flip rearranges the pixels themselves and
 * leaves the orientation alone.
 */
#include "Qel_MemoryBitmap.hpp"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace Qel
{

MemoryBitmap::MemoryBitmap(Qel_Allocator*, std::uint32_t width, std::uint32_t height, Format format,
                           Orientation orientation)
    : fData(nullptr), fWidth(width), fHeight(height), fProperties(0), fFormat(format),
      fOrientation(static_cast<signed char>(orientation))
{
    // Widened before multiplying: 65536 x 65536 x 4 would wrap to 0 in 32 bits.
    const std::uint64_t bytes = std::uint64_t(width) * height * BytesPerPixel(format);
    // A size that does not fit the 32-bit byte counts of textures gives no block.
    if (bytes > 0 && bytes <= 0xFFFFFFFFu)
    {
        fData = static_cast<std::uint8_t*>(std::malloc(std::size_t(bytes)));
    }
}

MemoryBitmap::~MemoryBitmap()
{
    std::free(fData);
}

// A half turn keeps width and height in place, so only 90 degrees either way counts.
bool MemoryBitmap::IsQuarterTurned() const
{
    const int degrees = DegreesBetweenOrientations(Orientation(fOrientation), kUp);
    return degrees == 90 || degrees == -90;
}

std::uint32_t MemoryBitmap::UprightWidth() const
{
    return IsQuarterTurned() ? fHeight : fWidth;
}

std::uint32_t MemoryBitmap::UprightHeight() const
{
    return IsQuarterTurned() ? fWidth : fHeight;
}

void MemoryBitmap::SetProperty(PropertyMask mask, bool value)
{
    if (value)
    {
        fProperties = static_cast<std::uint8_t>(fProperties | mask);
    }
    else
    {
        fProperties = static_cast<std::uint8_t>(fProperties & ~mask);
    }
}

void MemoryBitmap::Flip(bool horizontal, bool vertical)
{
    const std::uint32_t b = BytesPerPixel(fFormat);
    if (!fData || !b || (!horizontal && !vertical))
    {
        return;
    }
    const std::uint32_t w = fWidth;
    const std::uint32_t h = fHeight;
    auto swapPixels = [this, b](std::size_t a, std::size_t c)
    {
        // Each pair is met from both ends, and swapping twice would undo the flip. In a row of 3,
        // pixel 0 swaps with 2, while 1 and 2 do nothing.
        if (a < c)
        {
            for (std::uint32_t k = 0; k < b; ++k)
            {
                std::swap(fData[a * b + k], fData[c * b + k]);
            }
        }
    };
    // The extra row covers the middle one of an odd height, which still needs its columns mirrored
    // when both flips are on.
    const std::uint32_t rows = vertical ? h / 2 + 1 : h;
    const std::uint32_t cols = (horizontal && !vertical) ? w / 2 + 1 : w;
    for (std::uint32_t y = 0; y < rows && y < h; ++y)
    {
        for (std::uint32_t x = 0; x < cols && x < w; ++x)
        {
            const std::uint32_t tx = horizontal ? w - 1 - x : x;
            const std::uint32_t ty = vertical ? h - 1 - y : y;
            swapPixels(std::size_t(y) * w + x, std::size_t(ty) * w + tx);
        }
    }
}

} // namespace Qel
