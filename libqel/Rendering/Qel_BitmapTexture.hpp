#pragma once

#include "Qel_Texture.hpp"

namespace Qel
{

class PlatformBitmap;

// A texture that uploads a platform bitmap. The bitmap belongs to the
// texture resource; when it goes first the texture forgets it and keeps
// whatever is already on the GPU.
class BitmapTexture : public Texture
{
public:
    BitmapTexture(Qel_Allocator* allocator, PlatformBitmap& bitmap);

    static Format FormatFor(int bitmapFormat);

    std::uint32_t GetWidth() const override;
    std::uint32_t GetHeight() const override;
    Format GetFormat() const override;
    Filter GetFilter() const override;
    Wrap GetWrapX() const override;
    Wrap GetWrapY() const override;
    std::uint64_t GetSizeInBytes() const override;
    std::uint32_t GetByteAlignment() const override;
    const std::uint8_t* GetData() const override;
    void ReleaseData() override;

    PlatformBitmap* GetBitmap() const { return fBitmap; }
    void DetachBitmap();

private:
    PlatformBitmap* fBitmap;
    std::uint32_t fWidth;
    std::uint32_t fHeight;
    Format fFormat;
};

} // namespace Qel
