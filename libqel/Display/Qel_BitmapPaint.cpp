#include "Qel_BitmapPaint.hpp"

#include "Qel_BitmapPaintAdapter.hpp"

namespace Qel
{

BitmapPaint::BitmapPaint(Qel_Allocator* allocator, const TextureHandle& texture)
    : Paint(allocator, texture)
{
    SetType(kBitmap);
}

Paint* BitmapPaint::AsPaint(Type type)
{
    return type == kBitmap ? this : nullptr;
}

void BitmapPaint::GetTextureTransform(Transform& out) const
{
    out.Reset();
    out.SetProperty(Transform::kOriginX, fTransform.GetX());
    out.SetProperty(Transform::kOriginY, fTransform.GetY());
    out.SetProperty(Transform::kRotation, fTransform.GetRotation());
    out.SetProperty(Transform::kScaleX, fTransform.GetXScale());
    out.SetProperty(Transform::kScaleY, fTransform.GetYScale());
}

const PaintAdapter& BitmapPaint::GetAdapter() const
{
    return BitmapPaintAdapter::Constant();
}

} // namespace Qel
