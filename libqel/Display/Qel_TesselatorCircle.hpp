#pragma once

#include "Qel_TesselatorShape.hpp"

namespace Qel
{

// A circle centred on the origin, drawn as a fan strip whose subdivision
// depth grows with the radius.
class TesselatorCircle : public TesselatorShape
{
public:
    explicit TesselatorCircle(float radius);

    void GenerateFill(VertexArray& out) override;
    void GenerateFillTexture(VertexArray& out, const Transform& transform) override;
    std::int32_t GetFillVertexCount() const override;
    void GenerateStroke(VertexArray& out) override;
    void GetSelfBounds(Rect& rect) override;
    std::int32_t GetStrokeVertexCount() const override;
    Type GetType() const override { return kType_Circle; }

    float GetRadius() const { return fRadius; }
    void SetRadius(float radius) { fRadius = radius; }

private:
    float fRadius;
};

} // namespace Qel
