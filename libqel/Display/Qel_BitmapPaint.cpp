/*
 * Makes paints that draw from a bitmap texture and keeps ordinary images apart from one-byte
 * masks. NewBitmap and NewMaskBitmap both get a resource from the texture factory and return null
 * for the wrong kind, with a Lua warning when there is a Lua state, so callers must handle null. A
 * paint made from a resource keeps its handle and reaches the bitmap through it. The paint's own
 * transform is created on the first non-const access.
 */
#include "Qel_BitmapPaint.hpp"

#include "KorvelLua.h"

#include "Qel_Array.hpp"
#include "Qel_BitmapPaintAdapter.hpp"
#include "Qel_Display.hpp"
#include "Qel_PlatformBitmap.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_Texture.hpp"
#include "Qel_TextureFactory.hpp"
#include "Qel_Vertex2.hpp"

#include <string>

namespace Qel
{

namespace
{

// A texture key as a message names it: the file's name, without its folder
// or the variant the key notes after a line break.
std::string TextureName(const char* key)
{
    std::string name(key ? key : "");
    // The key "img/cat.png", a line break and a variant give "img/cat.png" here and "cat.png"
    // below. Without a line break find returns npos, and substr keeps the whole name.
    name = name.substr(0, name.find('\n'));
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

} // namespace

// fResource stays null on this path, so GetBitmap returns null for such a paint.
BitmapPaint::BitmapPaint(Qel_Allocator* allocator, const TextureHandle& texture)
    : Paint(allocator, texture)
{
    SetType(kBitmap);
}

BitmapPaint* BitmapPaint::NewBitmap(Runtime& runtime, const char* path, int baseDirectory,
                                    int flags)
{
    TextureFactory& factory = runtime.GetDisplay().GetTextureFactory();
    ResourceHandle resource = factory.FindOrCreate(path, baseDirectory, flags, false);
    if (resource.IsNull())
    {
        return nullptr;
    }
    // A one-byte mask cannot be shown as an image (a mask texture found by
    // its filename).
    if (resource->GetBitmap() && resource->GetBitmap()->GetFormat() == PlatformBitmap::kMask)
    {
        if (lua_State* L = runtime.VMContext())
        {
            KorvelLuaWarning(L, "texture '%s' is a mask; it cannot be shown as an image",
                             TextureName(path).c_str());
        }
        return nullptr;
    }
    return new BitmapPaint(runtime.Allocator(), resource);
}

BitmapPaint* BitmapPaint::NewMaskBitmap(Runtime& runtime, const char* path, int baseDirectory,
                                        int flags)
{
    TextureFactory& factory = runtime.GetDisplay().GetTextureFactory();
    ResourceHandle resource = factory.FindOrCreate(path, baseDirectory, flags, true);
    // Stays null both for a missing resource and for one without a bitmap; neither gets a warning
    // below, but both end in the null return.
    const PlatformBitmap* bitmap = resource.NotNull() ? resource->GetBitmap() : nullptr;
    lua_State* L = runtime.VMContext();
    // Emptiness is tested before the format, so an empty bitmap of any format gets the message
    // about an invalid image.
    if (bitmap && PlatformBitmap::SizeInBytes(*bitmap) == 0 && L)
    {
        // (A missing file was reported as not found.)
        KorvelLuaWarning(L, "file '%s' does not contain a valid image; it makes no mask", path);
    }
    else if (bitmap && bitmap->GetFormat() != PlatformBitmap::kMask && L)
    {
        // A texture found by its filename that was not made as a mask.
        KorvelLuaWarning(L,
                         "texture '%s' is not a mask (graphics.newTexture makes one with isMask "
                         "= true); it makes no mask",
                         TextureName(path).c_str());
    }
    // The conditions are tested again because the warnings also depend on L: without a Lua state
    // the file must still be refused.
    if (resource.IsNull() || !resource->GetBitmap() ||
        resource->GetBitmap()->GetFormat() != PlatformBitmap::kMask ||
        PlatformBitmap::SizeInBytes(*resource->GetBitmap()) == 0)
    {
        return nullptr;
    }
    return new BitmapPaint(runtime.Allocator(), resource);
}

BitmapPaint* BitmapPaint::NewBitmapFromPlatformBitmap(TextureFactory& factory,
                                                      PlatformBitmap* bitmap, int)
{
    ResourceHandle resource = factory.FindOrCreate(bitmap, false);
    return resource.NotNull() ? new BitmapPaint(factory.GetAllocator(), resource) : nullptr;
}

// The base class gets the texture handle, while fResource keeps the resource for GetBitmap. A null
// resource gives an empty texture handle.
BitmapPaint::BitmapPaint(Qel_Allocator* allocator, const ResourceHandle& resource)
    : Paint(allocator, resource.NotNull() ? resource->GetTextureHandle() : TextureHandle()),
      fResource(resource)
{
    SetType(kBitmap);
}

PlatformBitmap* BitmapPaint::GetBitmap() const
{
    return fResource.NotNull() ? fResource->GetBitmap() : nullptr;
}

Paint* BitmapPaint::AsPaint(Type type)
{
    return type == kBitmap ? this : nullptr;
}

void BitmapPaint::MapTextureCoordinates(Array<Vertex2>& points) const
{
    const Texture* texture = GetTexture();
    if (!texture || !texture->IsTarget())
    {
        return;
    }
    for (std::int32_t i = 0, n = points.Length(); i < n; ++i)
    {
        // Flips the vertical coordinate for render targets, so 0.25 becomes 0.75. A second call on
        // the same points would undo the flip.
        points[i].y = 1.f - points[i].y;
    }
}

Transform& BitmapPaint::GetTransform()
{
    // Calling this overload only to read still allocates a transform; the const overload does not.
    if (!fTransform)
    {
        fTransform = std::make_unique<Transform>();
    }
    return *fTransform;
}

const Transform& BitmapPaint::GetTransform() const
{
    static const Transform sIdentity;
    return fTransform ? *fTransform : sIdentity;
}

void BitmapPaint::GetTextureTransform(Transform& out) const
{
    out.Reset();
    const Transform& transform = GetTransform();
    // The paint's position goes into the origin of out, not its x and y, which keep the values
    // Reset gave them. This method is const, so the GetTransform call above picks the const
    // overload, and an untouched paint yields the identity values.
    out.SetProperty(Transform::kOriginX, transform.GetX());
    out.SetProperty(Transform::kOriginY, transform.GetY());
    out.SetProperty(Transform::kRotation, transform.GetRotation());
    out.SetProperty(Transform::kScaleX, transform.GetXScale());
    out.SetProperty(Transform::kScaleY, transform.GetYScale());
}

const PaintAdapter& BitmapPaint::GetAdapter() const
{
    return BitmapPaintAdapter::Constant();
}

} // namespace Qel
