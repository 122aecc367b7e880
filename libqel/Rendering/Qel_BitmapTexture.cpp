/*
 * Presents a platform bitmap through the Texture interface, translating the bitmap's format,
 * filter and wrap codes on each query. While a bitmap is attached its current values are reported;
 * DetachBitmap first copies width, height and format into the object, so those three stay
 * answerable afterwards. The remaining getters then fall back to fixed defaults, with no data and
 * a size of zero.
 */
#include "Qel_BitmapTexture.hpp"

#include "Qel_PlatformBitmap.hpp"
#include "Qel_RenderTypes.hpp"

namespace Qel
{

namespace
{
// Codes other than the two repeat modes, unknown ones included, clamp to the edge.
Texture::Wrap WrapFor(std::uint8_t code)
{
    switch (code)
    {
    case RenderTypes::kRepeatWrap:
        return Texture::kRepeat;
    case RenderTypes::kMirroredRepeatWrap:
        return Texture::kMirroredRepeat;
    default:
        return Texture::kClampToEdge;
    }
}
} // namespace

// Keeps the bitmap's address rather than a copy, so DetachBitmap must run before the bitmap is
// destroyed.
BitmapTexture::BitmapTexture(Qel_Allocator* allocator, PlatformBitmap& bitmap)
    : Texture(allocator), fBitmap(&bitmap), fWidth(bitmap.Width()), fHeight(bitmap.Height()),
      fFormat(FormatFor(bitmap.GetFormat()))
{
}

Texture::Format BitmapTexture::FormatFor(int bitmapFormat)
{
    switch (bitmapFormat)
    {
    case PlatformBitmap::kMask:
        return kLuminance;
    case PlatformBitmap::kRGB:
        return kRGB;
    case PlatformBitmap::kBGRA:
        return kARGB;
    case PlatformBitmap::kABGR:
        return kABGR;
    case PlatformBitmap::kLuminanceAlpha:
        // Passed through as its own code; the GL backend has no upload for it.
        return static_cast<Format>(7);
    default:
        return kRGBA;
    }
}

std::uint32_t BitmapTexture::GetWidth() const
{
    return fBitmap ? fBitmap->Width() : fWidth;
}

std::uint32_t BitmapTexture::GetHeight() const
{
    return fBitmap ? fBitmap->Height() : fHeight;
}

Texture::Format BitmapTexture::GetFormat() const
{
    return fBitmap ? FormatFor(fBitmap->GetFormat()) : fFormat;
}

// Only the magnification filter is consulted, and a detached texture is linear.
Texture::Filter BitmapTexture::GetFilter() const
{
    return fBitmap && fBitmap->fMagFilter == RenderTypes::kNearestTextureFilter ? kNearest
                                                                                : kLinear;
}

Texture::Wrap BitmapTexture::GetWrapX() const
{
    return fBitmap ? WrapFor(fBitmap->fWrapX) : kClampToEdge;
}

Texture::Wrap BitmapTexture::GetWrapY() const
{
    return fBitmap ? WrapFor(fBitmap->fWrapY) : kClampToEdge;
}

std::uint64_t BitmapTexture::GetSizeInBytes() const
{
    return fBitmap ? PlatformBitmap::SizeInBytes(*fBitmap) : 0;
}

std::uint32_t BitmapTexture::GetByteAlignment() const
{
    return fBitmap ? fBitmap->GetByteAlignment() : 4;
}

const std::uint8_t* BitmapTexture::GetData() const
{
    return fBitmap ? static_cast<const std::uint8_t*>(fBitmap->Bits(GetAllocator())) : nullptr;
}

void BitmapTexture::ReleaseData()
{
    if (fBitmap)
    {
        fBitmap->FreeBits();
    }
}

void BitmapTexture::DetachBitmap()
{
    // The snapshot has to precede clearing fBitmap; a second call finds null and keeps the earlier
    // values.
    if (fBitmap)
    {
        fWidth = fBitmap->Width();
        fHeight = fBitmap->Height();
        fFormat = FormatFor(fBitmap->GetFormat());
        fBitmap = nullptr;
    }
}

} // namespace Qel
