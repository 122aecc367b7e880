/*
 * Gives image subclasses their default answers (upright, unscaled, no properties) and works out
 * pixel layout, byte sizes and rotations from what they report. The static helpers read a bitmap
 * through its virtual methods, so an override of size, format or orientation changes their results
 * too. BytesPerPixel and GetColorByteIndexesFor must agree on a format, as UndoPremultipliedAlpha
 * relies on both.
 */
#include "Qel_PlatformBitmap.hpp"

#include "Qel_PowerOf2.hpp"
#include "Qel_String.hpp"

namespace Qel
{

PlatformBitmap::PlatformBitmap() : fMagFilter(0), fMinFilter(0), fWrapX(0), fWrapY(0) {}

PlatformBitmap::~PlatformBitmap() = default;

std::uint32_t PlatformBitmap::UprightWidth() const
{
    return Width();
}

std::uint32_t PlatformBitmap::UprightHeight() const
{
    return Height();
}

bool PlatformBitmap::IsScaled() const
{
    const float scale = GetScale();
    return scale < 0.999999f || scale > 1.000001f;
}

float PlatformBitmap::GetScale() const
{
    return 1.0f;
}

bool PlatformBitmap::IsProperty(PropertyMask) const
{
    return false;
}

void PlatformBitmap::SetProperty(PropertyMask, bool) {}

PlatformBitmap::Orientation PlatformBitmap::GetOrientation() const
{
    return kUp;
}

std::uint32_t PlatformBitmap::GetByteAlignment() const
{
    // Rows are packed: only rows of a multiple of 4 bytes start 4-aligned.
    const std::uint64_t rowBytes = std::uint64_t(Width()) * BytesPerPixel(GetFormat());
    // Three kRGB pixels make 9 bytes, so 1; four make 12, so 4.
    return rowBytes % 4 == 0 ? 4 : 1;
}

std::uint32_t PlatformBitmap::BytesPerPixel(Format format)
{
    switch (format)
    {
    case kMask:
        return 1;
    case kRGB:
        return 3;
    case kARGB:
    case kBGRA:
    case kRGBA:
    case kABGR:
        return 4;
    case kLuminanceAlpha:
        return 2;
    default:
        // An undefined format counts as 0 bytes, which makes the size helpers return 0.
        return 0;
    }
}

// A format's name does not spell its byte order here: kBGRA has alpha in byte 0 and blue in byte
// 3.
bool PlatformBitmap::GetColorByteIndexesFor(Format format, int* alpha, int* red, int* green,
                                            int* blue)
{
    int a = -1, r = -1, g = -1, b = -1;
    switch (format)
    {
    case kRGB:
        r = 2, g = 1, b = 0;
        break;
    case kARGB:
        a = 0, r = 3, g = 2, b = 1;
        break;
    case kBGRA:
        a = 0, r = 1, g = 2, b = 3;
        break;
    case kRGBA:
        a = 3, r = 0, g = 1, b = 2;
        break;
    case kABGR:
        a = 3, r = 2, g = 1, b = 0;
        break;
    default:
        break;
    }
    if (alpha)
        *alpha = a;
    if (red)
        *red = r;
    if (green)
        *green = g;
    if (blue)
        *blue = b;
    // kMask still returns true with -1 in the outputs, so a caller has to test the indexes
    // themselves, as UndoPremultipliedAlpha does with alpha.
    return alpha || red || green || blue;
}

std::uint64_t PlatformBitmap::SizeInBytes(const PlatformBitmap& bitmap)
{
    // Widening the first factor makes the whole product 64-bit.
    return std::uint64_t(BytesPerPixel(bitmap.GetFormat())) * bitmap.Width() * bitmap.Height();
}

std::uint64_t PlatformBitmap::SizeInBytesUpright(const PlatformBitmap& bitmap, bool powerOfTwo)
{
    std::uint32_t w = bitmap.Width();
    std::uint32_t h = bitmap.Height();
    if (powerOfTwo)
    {
        w = NextPowerOf2(w);
        h = NextPowerOf2(h);
    }
    return std::uint64_t(BytesPerPixel(bitmap.GetFormat())) * w * h;
}

int PlatformBitmap::DegreesBetweenOrientations(Orientation from, Orientation to)
{
    // Orientations form a ring of four, so three steps one way are one step back: kRight to kDown
    // is 3 - 0 = 3 and gives -90, not 270.
    const std::int8_t d = std::int8_t(int(to) - int(from));
    switch (d)
    {
    case 0:
        return 0;
    case 1:
    case 2:
    case -1:
    case -2:
        return d * 90;
    case 3:
        return -90;
    case -3:
        return 90;
    default:
        return 0;
    }
}

int PlatformBitmap::DegreesToUpright(const PlatformBitmap& bitmap)
{
    if (bitmap.IsProperty(kIsBitsAutoRotated) || bitmap.GetOrientation() == kUp)
        return 0;
    return DegreesBetweenOrientations(bitmap.GetOrientation(), kUp);
}

bool PlatformBitmap::IsPngFileName(const char* name)
{
    return Qel_StringEndsWithNoCase(name, ".png");
}

// Rewrites the pixels in place; the alpha byte stays as it is. With alpha 128, a colour byte of 64
// becomes (64 * 255 + 64) / 128 = 128. The kIsPremultiplied property is neither read nor changed,
// so a second call divides again.
void PlatformBitmap::UndoPremultipliedAlpha(PlatformBitmap& bitmap)
{
    // Only four-byte pixels carry an alpha to divide by.
    int a = -1, r = -1, g = -1, b = -1;
    if (BytesPerPixel(bitmap.GetFormat()) != 4 ||
        !GetColorByteIndexesFor(bitmap.GetFormat(), &a, &r, &g, &b) || a < 0)
    {
        return;
    }
    std::uint8_t* p = static_cast<std::uint8_t*>(const_cast<void*>(bitmap.Bits(nullptr)));
    if (!p)
    {
        return;
    }
    const int channels[3] = {r, g, b};
    const std::uint64_t count = std::uint64_t(bitmap.Width()) * bitmap.Height();
    for (std::uint64_t i = 0; i < count; ++i, p += 4)
    {
        for (int c : channels)
        {
            p[c] = Unpremultiplied(p[c], p[a]);
        }
    }
}

} // namespace Qel
