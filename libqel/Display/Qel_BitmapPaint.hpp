#pragma once

#include "Qel_Paint.hpp"
#include "Qel_TextureResource.hpp"
#include "Qel_Transform.hpp"

#include <memory>

namespace Qel
{

class PlatformBitmap;
class Runtime;
class TextureFactory;

// A paint showing a texture, moved, turned and scaled over the shape by its
// texture transform.
class BitmapPaint : public Paint
{
public:
    typedef SharedPtr<TextureResource> ResourceHandle;

    // The paint of an image file (load flags of the texture factory); null
    // when the file cannot be found or read.
    static BitmapPaint* NewBitmap(Runtime& runtime, const char* path, int baseDirectory, int flags);
    // The one-byte coverage image of a mask file (a colour file is turned to
    // grey); null when it cannot be found or read.
    static BitmapPaint* NewMaskBitmap(Runtime& runtime, const char* path, int baseDirectory,
                                      int flags);
    // A paint over a bitmap already loaded; the factory takes the bitmap.
    static BitmapPaint* NewBitmapFromPlatformBitmap(TextureFactory& factory, PlatformBitmap* bitmap,
                                                    int flags);

    BitmapPaint(Qel_Allocator* allocator, const TextureHandle& texture);
    // Shows the resource's texture and keeps the resource alive.
    BitmapPaint(Qel_Allocator* allocator, const ResourceHandle& resource);

    Paint* AsPaint(Type type) override;
    void GetTextureTransform(Transform& out) const override;
    // Render-target textures keep their rows bottom up: v is turned over.
    void MapTextureCoordinates(Array<Vertex2>& points) const override;
    const PaintAdapter& GetAdapter() const override;

    // The transform's x, y, rotation, xScale, yScale; a handled change
    // regenerates the owner's texture coordinates.
    // Made when first written: most paints keep the identity.
    Transform& GetTransform();
    const Transform& GetTransform() const;

    const ResourceHandle& GetTextureResource() const { return fResource; }
    // The CPU bitmap behind the texture, null when there is none.
    PlatformBitmap* GetBitmap() const;

private:
    std::unique_ptr<Transform> fTransform;
    ResourceHandle fResource;
};

} // namespace Qel
