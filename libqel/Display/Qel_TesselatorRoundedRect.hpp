#pragma once

#include "Qel_TesselatorRectBase.hpp"

namespace Qel
{

// A rectangle with circular corners. The radius is kept as given and
// clamped to [0, half the smaller side] where it is used.
class TesselatorRoundedRect : public TesselatorRectBase
{
public:
    TesselatorRoundedRect(float width, float height, float radius);

    void GenerateFill(VertexArray& out) override;
    void GenerateFillTexture(VertexArray& out, const Transform& transform) override;
    std::int32_t GetFillVertexCount() const override;
    void GenerateStroke(VertexArray& out) override;
    void GetSelfBounds(Rect& rect) override;
    std::int32_t GetStrokeVertexCount() const override;
    Type GetType() const override { return kType_RoundedRect; }

    float GetRadius() const { return fRadius; }
    void SetRadius(float radius) { fRadius = radius; }

private:
    float ClampedRadius() const;

    float fRadius;
};

} // namespace Qel
