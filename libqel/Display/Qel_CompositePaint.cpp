/*
 * Joins two owned paints into one that fills both texture slots, while texture coordinates and the
 * main texture come from the first paint alone.
 */
#include "Qel_CompositePaint.hpp"

#include "Qel_RenderData.hpp"

namespace Qel
{

CompositePaint::CompositePaint(Qel_Allocator* allocator, Paint* paint1, Paint* paint2)
    : Paint(allocator, TextureHandle()), fPaint1(paint1), fPaint2(paint2)
{
    SetType(kComposite);
}

CompositePaint::~CompositePaint()
{
    delete fPaint2;
    delete fPaint1;
}

void CompositePaint::UpdatePaint(RenderData& data)
{
    // The base goes first, so that the two texture slots written below have the last word.
    Paint::UpdatePaint(data);
    data.fFillTexture0 = fPaint1 ? fPaint1->GetTexture() : nullptr;
    data.fFillTexture1 = fPaint2 ? fPaint2->GetTexture() : nullptr;
}

Texture* CompositePaint::GetTexture() const
{
    return fPaint1 ? fPaint1->GetTexture() : nullptr;
}

Paint* CompositePaint::AsPaint(Type type)
{
    // Color requests stop at the composite itself; other types go to the first paint, then to the
    // second.
    if (type == kColor)
    {
        return this;
    }
    Paint* result = fPaint1 ? fPaint1->AsPaint(type) : nullptr;
    if (!result && fPaint2)
    {
        result = fPaint2->AsPaint(type);
    }
    return result;
}

void CompositePaint::MapTextureCoordinates(Array<Vertex2>& points) const
{
    if (fPaint1)
    {
        fPaint1->MapTextureCoordinates(points);
    }
}

} // namespace Qel
