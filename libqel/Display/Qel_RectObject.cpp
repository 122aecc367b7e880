/*
 * Creates rectangle shapes and reports them as projective while their tesselator has corner
 * offsets; the downcast relies on the constructor accepting only a RectPath.
 */
#include "Qel_RectObject.hpp"

#include "Qel_RectPath.hpp"
#include "Qel_TesselatorRect.hpp"

namespace Qel
{

RectObject* RectObject::NewRect(Qel_Allocator* allocator, float width, float height)
{
    return new RectObject(allocator, RectPath::NewRect(allocator, width, height));
}

RectObject::RectObject(Qel_Allocator* allocator, RectPath* path) : ShapeObject(allocator, path) {}

bool RectObject::IsProjective() const
{
    return static_cast<const RectPath&>(GetPath()).GetRectTesselator().HasOffsets();
}

} // namespace Qel
