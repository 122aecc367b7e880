/*
 * Manages the life of a texture resource: building one over a bitmap, reporting it to the factory,
 * and undoing both in the destructor. The constructor registers the texture and the destructor
 * unregisters it, so the factory must still be alive then.
 */
#include "Qel_TextureResource.hpp"

#include "Qel_BitmapTexture.hpp"
#include "Qel_PlatformBitmap.hpp"
#include "Qel_Texture.hpp"
#include "Qel_TextureFactory.hpp"

namespace Qel
{

// The names are indexed by Kind and must keep the enum's order; kNumKinds and other values outside
// it give null.
const char* TextureResource::StringForKind(Kind kind)
{
    static const char* const kNames[] = {"image", "canvas", "capture", "external"};
    return kind >= kImage && kind < kNumKinds ? kNames[kind] : nullptr;
}

TextureResource* TextureResource::NewBitmap(TextureFactory& factory, PlatformBitmap* bitmap,
                                            bool isRetina)
{
    BitmapTexture* texture = new BitmapTexture(factory.GetAllocator(), *bitmap);
    texture->SetRetina(isRetina);
    TextureResource* result = new TextureResource(factory, texture, bitmap, kImage);
    result->fBitmapTexture = texture;
    return result;
}

TextureResource::TextureResource(TextureFactory& factory, Texture* texture, PlatformBitmap* bitmap,
                                 Kind kind)
    : fKey(), fFactory(factory), fTexture(texture), fBitmap(bitmap), fBitmapTexture(nullptr),
      fKind(kind), fProxySlot(nullptr)
{
    if (texture)
    {
        fFactory.Register(*this);
    }
}

// The order matters: Lua's pointer is cleared first, the size is subtracted while the texture is
// still held, and the bitmap is deleted only after its texture has let go of it.
TextureResource::~TextureResource()
{
    DetachProxy();
    if (fTexture.NotNull())
    {
        fFactory.Unregister(*this);
    }
    if (!fKey.empty())
    {
        fFactory.Forget(fKey);
    }
    if (fBitmapTexture)
    {
        // A paint may still hold the texture; it must not read a dead bitmap.
        fBitmapTexture->DetachBitmap();
    }
    delete fBitmap;
    fBitmap = nullptr;
}

std::uint32_t TextureResource::GetWidth() const
{
    return fBitmap ? fBitmap->Width() : (fTexture.NotNull() ? fTexture->GetWidth() : 0);
}

std::uint32_t TextureResource::GetHeight() const
{
    return fBitmap ? fBitmap->Height() : (fTexture.NotNull() ? fTexture->GetHeight() : 0);
}

} // namespace Qel
