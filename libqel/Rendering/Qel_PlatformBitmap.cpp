#include "Qel_PlatformBitmap.hpp"

namespace Qel
{

std::uint32_t PlatformBitmap::BytesPerPixel(int format)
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
    case kRGB565:
        return 2;
    default:
        return 0;
    }
}

bool PlatformBitmap::GetColorByteIndexesFor(int format, int* alpha, int* red, int* green, int* blue)
{
    static const signed char kIndexes[5][4] = {
        {-1, 2, 1, 0}, // kRGB
        {0, 3, 2, 1},  // kARGB
        {0, 1, 2, 3},  // kBGRA
        {3, 0, 1, 2},  // kRGBA
        {3, 2, 1, 0},  // kABGR
    };
    const bool known = format >= kRGB && format <= kABGR;
    const signed char* row = known ? kIndexes[format - kRGB] : nullptr;
    int* outs[4] = {alpha, red, green, blue};
    bool any = false;
    for (int k = 0; k < 4; ++k)
    {
        if (outs[k])
        {
            *outs[k] = row ? row[k] : -1;
            any = true;
        }
    }
    return any;
}

int PlatformBitmap::DegreesBetweenOrientations(int from, int to)
{
    const signed char d = static_cast<signed char>(to - from);
    switch (d)
    {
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
    if (bitmap.IsProperty(kIsUpright) || bitmap.GetOrientation() == kUp)
    {
        return 0;
    }
    return DegreesBetweenOrientations(bitmap.GetOrientation(), kUp);
}

std::uint32_t PlatformBitmap::SizeInBytes(const PlatformBitmap& bitmap)
{
    return BytesPerPixel(bitmap.GetFormat()) * bitmap.Width() * bitmap.Height();
}

namespace
{
std::uint32_t NextPowerOfTwo(std::uint32_t n)
{
    std::uint32_t p = 1;
    while (p < n && p)
    {
        p <<= 1;
    }
    return p ? p : n;
}
} // namespace

std::uint32_t PlatformBitmap::SizeInBytesUpright(const PlatformBitmap& bitmap, bool powerOfTwo)
{
    std::uint32_t w = bitmap.Width();
    std::uint32_t h = bitmap.Height();
    if (powerOfTwo)
    {
        w = NextPowerOfTwo(w);
        h = NextPowerOfTwo(h);
    }
    return BytesPerPixel(bitmap.GetFormat()) * w * h;
}

bool PlatformBitmap::IsLandscape(const PlatformBitmap& bitmap)
{
    return bitmap.UprightWidth() > bitmap.UprightHeight();
}

void PlatformBitmap::UndoPremultipliedAlpha(PlatformBitmap& bitmap)
{
    std::uint8_t* p = static_cast<std::uint8_t*>(const_cast<void*>(bitmap.Bits(nullptr)));
    if (!p)
    {
        return;
    }
    const std::uint64_t count = std::uint64_t(bitmap.Width()) * bitmap.Height();
    for (std::uint64_t i = 0; i < count; ++i, p += 4)
    {
        const std::uint8_t alpha = p[3];
        if (alpha)
        {
            const float f = 255.0f / float(alpha);
            for (int c = 0; c < 3; ++c)
            {
                // Colour above its alpha is not premultiplied data; keep it in range.
                const float v = f * float(p[c]);
                p[c] = v >= 255.f ? 255 : static_cast<std::uint8_t>(v);
            }
        }
    }
}

PlatformBitmap::PlatformBitmap() : fMagFilter(0), fMinFilter(0), fWrapX(0), fWrapY(0) {}

PlatformBitmap::~PlatformBitmap() = default;

bool PlatformBitmap::IsScaled() const
{
    const float scale = GetScale();
    return scale < 0.999999f || scale > 1.000001f;
}

bool PlatformBitmap::IsProperty(int) const
{
    return false;
}

void PlatformBitmap::SetProperty(int, bool) {}

} // namespace Qel
