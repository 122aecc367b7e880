#pragma once

#include "Qel_Paint.hpp"

namespace Qel
{

// Two paints as the two inputs of a composite effect ("composite.*"): the
// first paint's texture is fill texture 0, the second's fill texture 1.
class CompositePaint : public Paint
{
public:
    // Takes ownership of both.
    CompositePaint(Qel_Allocator* allocator, Paint* paint1, Paint* paint2);
    ~CompositePaint() override;

    void UpdatePaint(RenderData& data) override;
    Texture* GetTexture() const override;
    Paint* AsPaint(Type type) override;
    void MapTextureCoordinates(Array<Vertex2>& points) const override;

    Paint* GetPaint1() const { return fPaint1; }
    Paint* GetPaint2() const { return fPaint2; }

private:
    Paint* fPaint1;
    Paint* fPaint2;
};

} // namespace Qel
