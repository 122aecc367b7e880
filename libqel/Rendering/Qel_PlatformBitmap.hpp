#pragma once

#include <cstdint>

struct Qel_Allocator;

namespace Qel
{

// A CPU image that textures read: pixels, size, format, orientation and the
// load properties the texture factory sets. Hosts derive their image and text
// bitmaps from it; the engine derives the bitmaps it fills itself.
class PlatformBitmap
{
public:
    // Pixel formats (byte codes).
    enum Format : std::uint8_t
    {
        kUndefined = 0,
        kMask = 1,
        kRGB = 2,
        kARGB = 3,
        kBGRA = 4,
        kRGBA = 5,
        kABGR = 6,
        kLuminanceAlpha = 7,
    };

    // Orientations in quarter turns; 1 is upright.
    enum Orientation : std::int8_t
    {
        kRight = 0,
        kUp = 1,
        kLeft = 2,
        kDown = 3,
    };

    enum PropertyMask : std::uint8_t
    {
        kIsPremultiplied = 0x1,
        kIsNearestAvailablePixelDensity = 0x2,
        kIsBitsFullResolution = 0x2,
        kIsBitsAutoRotated = 0x4,
        kIsSelectedFromResolution = 0x8,
    };

    PlatformBitmap();
    virtual ~PlatformBitmap();

    PlatformBitmap(const PlatformBitmap&) = delete;
    PlatformBitmap& operator=(const PlatformBitmap&) = delete;

    // The pixels, built on first call and kept until FreeBits.
    virtual const void* Bits(Qel_Allocator* allocator) const = 0;
    virtual void FreeBits() const = 0;
    virtual std::uint32_t Width() const = 0;
    virtual std::uint32_t Height() const = 0;
    virtual Format GetFormat() const = 0;
    virtual std::uint32_t UprightWidth() const;
    virtual std::uint32_t UprightHeight() const;
    virtual bool IsScaled() const;
    virtual float GetScale() const;
    virtual bool IsProperty(PropertyMask mask) const;
    virtual void SetProperty(PropertyMask mask, bool newValue);
    virtual Orientation GetOrientation() const;
    virtual std::uint32_t GetByteAlignment() const;
    virtual void Lock() {}
    virtual void Unlock() {}

    static std::uint32_t BytesPerPixel(Format format);
    // Byte positions of each colour inside a pixel; -1 for all four outside
    // formats 2..6. True when any output was asked for.
    static bool GetColorByteIndexesFor(Format format, int* alpha, int* red, int* green, int* blue);
    // In 64 bits: a bitmap's byte count may pass 4 GiB.
    static std::uint64_t SizeInBytes(const PlatformBitmap& bitmap);
    static std::uint64_t SizeInBytesUpright(const PlatformBitmap& bitmap, bool powerOfTwo);
    static int DegreesBetweenOrientations(Orientation from, Orientation to);
    static int DegreesToUpright(const PlatformBitmap& bitmap);
    // True when a file of this name is written as PNG: it ends in ".png", in
    // any case (every other name is written as JPEG).
    static bool IsPngFileName(const char* name);
    // A premultiplied colour byte back as it was before the multiplication:
    // value * 255 / alpha rounded to the nearest (the inverse of the
    // rounded multiplication), at most 255; as it is when alpha is 0.
    static std::uint8_t Unpremultiplied(std::uint8_t value, std::uint8_t alpha)
    {
        if (alpha == 0)
        {
            return value;
        }
        const unsigned v = (unsigned(value) * 255u + alpha / 2u) / alpha;
        return std::uint8_t(v > 255u ? 255u : v);
    }
    // Turns premultiplied four-byte pixels (alpha in byte 3) back into plain ones.
    static void UndoPremultipliedAlpha(PlatformBitmap& bitmap);

    bool IsLandscape() const { return UprightWidth() > UprightHeight(); }

    // Texture settings filled by the texture factory from the display defaults.
    std::uint8_t fMagFilter;
    std::uint8_t fMinFilter;
    std::uint8_t fWrapX;
    std::uint8_t fWrapY;
};

} // namespace Qel
