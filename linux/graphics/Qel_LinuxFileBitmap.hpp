#pragma once

#include "Qel_PlatformBitmap.hpp"
#include "graphics/Qel_ImageRowSink.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Qel
{

// An image file (PNG or JPEG) decoded to premultiplied r, g, b, a (or to a
// one-byte mask). Pixels are delivered turned upright. Images larger than
// the screen needs (or, at full resolution, than a texture or 64 megapixels
// can hold) are reduced while they are decoded, never through a full-size
// copy: JPEGs by the decoder's own scaling, then both kinds by area
// averaging row by row. The pieces: Qel_ImageFileReader (the file's bytes),
// Qel_PngDecoder and Qel_JpegDecoder (Qel_ImageCodecs.hpp),
// Qel_ImageRowSink (conversion and reduction), Qel_ImageOrientation (EXIF
// orientation through libexif, turning upright).
// The file's size is read at construction and its pixels on first use, at
// the size the properties set by then ask for. A file that cannot be
// decoded gives a 0x0 bitmap without pixels; callers report it.
class LinuxFileBitmap : public PlatformBitmap
{
public:
    // fOrientation says how the image was stored, before it was turned.
    using Decoded = DecodedImage;

    // What decides the reduced size: the screen in pixels (0: no screen
    // limit) and the largest texture side (0: the decoder's own limit).
    struct Limits
    {
        std::uint32_t screenWidth = 0;
        std::uint32_t screenHeight = 0;
        std::uint32_t maxTexture = 0;
    };

    // Decodes an in-memory PNG or JPEG (told apart by their signatures),
    // reduces the stored image to targetWidth x targetHeight when those are
    // given (0: full size), turns it upright and converts it to premultiplied
    // RGBA, or to a luminance mask when isMask. False (with the reason) when
    // it cannot.
    static bool Decode(const std::uint8_t* data, std::size_t size, bool isMask, Decoded& out,
                       std::string* error = nullptr, std::uint32_t targetWidth = 0,
                       std::uint32_t targetHeight = 0);
    // The stored size, from the decoder's header reading; false when there
    // is none.
    static bool ReadHeader(const std::uint8_t* data, std::size_t size, std::uint32_t& width,
                           std::uint32_t& height);
    // The factor a stored image of w x h is reduced by, or -1 when it is
    // not: the screen's size rounded up to powers of two (the larger to the
    // image's larger side) and the texture limit bound it; at full
    // resolution only the texture limit does; the 64-megapixel limit always
    // does. `tooLarge` tells when the texture limit reduced an image at full
    // resolution or the pixel limit reduced any image.
    static float DownscaleFactor(std::uint32_t w, std::uint32_t h, const Limits& limits,
                                 bool fullResolution, bool* tooLarge = nullptr);

    LinuxFileBitmap(const char* path, bool isMask);
    LinuxFileBitmap(const char* path, bool isMask, const Limits& limits);

    const void* Bits(Qel_Allocator* allocator) const override;
    void FreeBits() const override;
    std::uint32_t Width() const override;
    std::uint32_t Height() const override;
    Format GetFormat() const override { return fIsMask ? kMask : kRGBA; }
    float GetScale() const override;
    bool IsProperty(PropertyMask mask) const override { return (fProperties & mask) != 0; }
    void SetProperty(PropertyMask mask, bool value) override;
    Orientation GetOrientation() const override;

    // Why the file could not be decoded; empty when it was.
    const std::string& GetError() const;

private:
    bool Load(Decoded& out) const;
    void EnsureDecoded() const;
    void UpdateFactor();
    void TargetSize(std::uint32_t& w, std::uint32_t& h) const;

    std::string fPath;
    Limits fLimits;
    mutable std::vector<std::uint8_t> fPixels;
    // The file's bytes from construction until the first decode.
    mutable std::vector<std::uint8_t> fPendingBytes;
    mutable bool fHasPixels;
    mutable bool fDecoded;
    mutable std::uint32_t fWidth;
    mutable std::uint32_t fHeight;
    std::uint32_t fStoredWidth;
    std::uint32_t fStoredHeight;
    float fFactor;
    mutable std::string fError;
    mutable signed char fOrientation;
    std::uint8_t fProperties;
    bool fIsMask;
};

} // namespace Qel
