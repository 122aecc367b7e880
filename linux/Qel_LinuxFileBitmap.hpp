#pragma once

#include "Qel_PlatformBitmap.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Qel
{

// An image file (PNG or JPEG) decoded to premultiplied r, g, b, a (or to a
// one-byte mask). Pixels are delivered turned upright. A file that cannot be
// decoded gives a 0x0 bitmap without pixels; callers report it.
class LinuxFileBitmap : public PlatformBitmap
{
public:
    struct Decoded
    {
        std::uint32_t fWidth = 0;
        std::uint32_t fHeight = 0;
        int fOrientation = kUp; // as stored, before turning upright
        std::vector<std::uint8_t> fPixels;
    };

    // Decodes an in-memory PNG or JPEG (told apart by their signatures),
    // turns it upright and converts it to premultiplied RGBA, or to a
    // luminance mask when isMask. False (with the reason) when it cannot.
    static bool Decode(const std::uint8_t* data, std::size_t size, bool isMask, Decoded& out,
                       std::string* error = nullptr);

    LinuxFileBitmap(const char* path, bool isMask);

    const void* Bits(Qel_Allocator* allocator) const override;
    void FreeBits() const override;
    std::uint32_t Width() const override { return fWidth; }
    std::uint32_t Height() const override { return fHeight; }
    Format GetFormat() const override { return fIsMask ? kMask : kRGBA; }
    bool IsProperty(PropertyMask mask) const override { return (fProperties & mask) != 0; }
    void SetProperty(PropertyMask mask, bool value) override;
    Orientation GetOrientation() const override { return Orientation(fOrientation); }

    // Why the file could not be decoded; empty when it was.
    const std::string& GetError() const { return fError; }

private:
    bool Load(Decoded& out) const;

    std::string fPath;
    mutable std::vector<std::uint8_t> fPixels;
    mutable bool fHasPixels;
    std::uint32_t fWidth;
    std::uint32_t fHeight;
    mutable std::string fError;
    signed char fOrientation;
    std::uint8_t fProperties;
    bool fIsMask;
};

} // namespace Qel
