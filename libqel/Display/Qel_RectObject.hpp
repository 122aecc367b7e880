#pragma once

#include "Qel_ShapeObject.hpp"

namespace Qel
{

class RectPath;

// A shape over a rectangle path: rectangles, and the base of images,
// snapshots, texts and sprites. Moved corners make its texturing
// projective.
class RectObject : public ShapeObject
{
public:
    static RectObject* NewRect(Qel_Allocator* allocator, float width, float height);

    // Takes ownership of the path.
    RectObject(Qel_Allocator* allocator, RectPath* path);

    bool IsProjective() const override;
};

} // namespace Qel
