/*
 * Holds the CPU-side texture classes: size calculation, pixel storage for bitmaps, and settings
 * for GPU-filled and video textures. TextureBitmap owns a zeroed buffer from construction to
 * destruction, while the setters of the other two store a value and then call Invalidate.
 */
#include "Qel_Texture.hpp"

#include <cstdint>
#include <cstdlib>

namespace Qel
{

std::uint32_t Texture::BytesPerPixel(int format)
{
    switch (format)
    {
    case kLuminance:
        return 1;
    case kRGB:
        return 3;
    case kRGBA:
    case kARGB:
    case kBGRA:
    case kABGR:
        return 4;
    default:
        return 0;
    }
}

Texture::Texture(Qel_Allocator* allocator)
    : CPUResource(allocator), fIsRetina(false), fIsTarget(false)
{
}

std::uint64_t Texture::GetSizeInBytes() const
{
    // Widening the first factor makes the whole product 64-bit; 65536 x 65536 x 4 would wrap to 0
    // in 32 bits.
    return std::uint64_t(GetWidth()) * GetHeight() * BytesPerPixel(GetFormat());
}

TextureBitmap::TextureBitmap(Qel_Allocator* allocator, std::uint32_t width, std::uint32_t height,
                             Format format, Filter filter)
    : Texture(allocator), fWidth(width), fHeight(height), fFormat(format), fFilter(filter),
      fData(nullptr)
{
    // Runs after the fields are set, because the size comes from them through the getters.
    Allocate();
}

TextureBitmap::~TextureBitmap()
{
    Deallocate();
}

void TextureBitmap::Allocate()
{
    const std::uint64_t size = GetSizeInBytes();
    // An existing buffer is kept, so repeated calls neither leak nor clear pixels.
    if (!fData && size > 0 && size <= SIZE_MAX)
    {
        // Null when memory runs out; the texture then uploads no pixels.
        fData = static_cast<std::uint8_t*>(std::calloc(std::size_t(size), 1));
    }
}

void TextureBitmap::Deallocate()
{
    std::free(fData);
    // Resetting to null lets Allocate run again and makes a second Deallocate harmless.
    fData = nullptr;
}

TextureVolatile::TextureVolatile(Qel_Allocator* allocator, std::uint32_t width,
                                 std::uint32_t height, Format format, Filter filter, Wrap wrapX,
                                 Wrap wrapY)
    : Texture(allocator), fWidth(width), fHeight(height), fFormat(format), fFilter(filter),
      fWrapX(wrapX), fWrapY(wrapY)
{
}

void TextureVolatile::SetFilter(Filter filter)
{
    fFilter = filter;
    Invalidate();
}

void TextureVolatile::SetWrapX(Wrap wrap)
{
    fWrapX = wrap;
    Invalidate();
}

void TextureVolatile::SetWrapY(Wrap wrap)
{
    fWrapY = wrap;
    Invalidate();
}

VideoTexture::VideoTexture(Qel_Allocator* allocator) : Texture(allocator), fSource(0) {}

void VideoTexture::SetSource(int source)
{
    fSource = source;
    Invalidate();
}

} // namespace Qel
