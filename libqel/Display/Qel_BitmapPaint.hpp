#pragma once

#include "Qel_Paint.hpp"
#include "Qel_Transform.hpp"

namespace Qel
{

// A paint showing a texture, moved, turned and scaled over the shape by its
// texture transform.
class BitmapPaint : public Paint
{
public:
    BitmapPaint(Qel_Allocator* allocator, const TextureHandle& texture);

    Paint* AsPaint(Type type) override;
    void GetTextureTransform(Transform& out) const override;
    const PaintAdapter& GetAdapter() const override;

    // The transform's x, y, rotation, xScale, yScale; a handled change
    // regenerates the owner's texture coordinates.
    Transform& GetTransform() { return fTransform; }
    const Transform& GetTransform() const { return fTransform; }

private:
    Transform fTransform;
};

} // namespace Qel
