#pragma once

#include "Qel_PlatformBitmap.hpp"

namespace Qel
{

// A bitmap whose pixels the engine fills itself; the block lives as long as
// the bitmap.
class MemoryBitmap : public PlatformBitmap
{
public:
    // Pixels are left uninitialised (null when the size is 0 or too large).
    MemoryBitmap(Qel_Allocator* allocator, std::uint32_t width, std::uint32_t height, Format format,
                 Orientation orientation = kUp);
    ~MemoryBitmap() override;

    const void* Bits(Qel_Allocator*) const override { return fData; }
    void FreeBits() const override {}
    std::uint32_t Width() const override { return fWidth; }
    std::uint32_t Height() const override { return fHeight; }
    Format GetFormat() const override { return fFormat; }
    std::uint32_t UprightWidth() const override;
    std::uint32_t UprightHeight() const override;
    bool IsProperty(PropertyMask mask) const override { return (fProperties & mask) != 0; }
    void SetProperty(PropertyMask mask, bool value) override;
    Orientation GetOrientation() const override { return Orientation(fOrientation); }

    std::uint8_t* GetWritableBits() { return fData; }
    // Mirrors the pixels in place.
    void Flip(bool horizontal, bool vertical);

private:
    bool IsQuarterTurned() const;

    std::uint8_t* fData;
    std::uint32_t fWidth;
    std::uint32_t fHeight;
    std::uint8_t fProperties;
    Format fFormat;
    signed char fOrientation;
};

} // namespace Qel
