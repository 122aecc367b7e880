#pragma once

#include <cstdint>

struct Qel_Allocator;

namespace Qel
{

// A CPU-side image that textures upload: decoded files, rendered text and
// bitmaps the engine fills itself.
class PlatformBitmap
{
public:
    enum Format
    {
        kMask = 1, // one byte per pixel
        kRGB = 2,  // b, g, r
        kARGB = 3,
        kBGRA = 4,
        kRGBA = 5, // r, g, b, a (colour premultiplied for decoded images)
        kABGR = 6,
        kRGB565 = 7,
    };

    // Orientation codes, in quarter turns.
    enum Orientation
    {
        kRight = 0,
        kUp = 1,
        kLeft = 2,
        kDown = 3,
    };

    enum Property
    {
        kIsPremultiplied = 0x1,
        kIsFullResolution = 0x2,
        kIsUpright = 0x4,
        kIsScaledImageLookup = 0x8,
    };

    static std::uint32_t BytesPerPixel(int format);
    // Byte positions of the channels inside a pixel (-1 when absent); true
    // when any output was asked for.
    static bool GetColorByteIndexesFor(int format, int* alpha, int* red, int* green, int* blue);
    static int DegreesBetweenOrientations(int from, int to);
    static int DegreesToUpright(const PlatformBitmap& bitmap);
    static std::uint32_t SizeInBytes(const PlatformBitmap& bitmap);
    static std::uint32_t SizeInBytesUpright(const PlatformBitmap& bitmap, bool powerOfTwo);
    static bool IsLandscape(const PlatformBitmap& bitmap);
    static void UndoPremultipliedAlpha(PlatformBitmap& bitmap);

    PlatformBitmap();
    virtual ~PlatformBitmap();

    PlatformBitmap(const PlatformBitmap&) = delete;
    PlatformBitmap& operator=(const PlatformBitmap&) = delete;

    virtual const void* Bits(Qel_Allocator* allocator) const = 0;
    virtual void FreeBits() const = 0;
    virtual std::uint32_t Width() const = 0;
    virtual std::uint32_t Height() const = 0;
    virtual Format GetFormat() const = 0;
    virtual std::uint32_t UprightWidth() const { return Width(); }
    virtual std::uint32_t UprightHeight() const { return Height(); }
    virtual bool IsScaled() const;
    virtual float GetScale() const { return 1.f; }
    virtual bool IsProperty(int mask) const;
    virtual void SetProperty(int mask, bool value);
    virtual int GetOrientation() const { return kUp; }
    virtual std::uint32_t GetByteAlignment() const { return 4; }
    virtual void Lock() {}
    virtual void Unlock() {}

    // Texture settings (render-types codes), filled by the texture factory.
    std::uint8_t fMagFilter;
    std::uint8_t fMinFilter;
    std::uint8_t fWrapX;
    std::uint8_t fWrapY;
};

} // namespace Qel
