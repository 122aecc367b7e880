#pragma once

#include "Qel_TesselatorRectBase.hpp"

namespace Qel
{

// A rectangle whose four corners can be moved (x1, y1 top-left; x2, y2
// bottom-left; x3, y3 bottom-right; x4, y4 top-right). A moved quad keeps
// its image straight through per-corner q values (projective texturing).
class TesselatorRect : public TesselatorRectBase
{
public:
    enum Corner
    {
        kX1 = 0,
        kY1,
        kX2,
        kY2,
        kX3,
        kY3,
        kX4,
        kY4,
        kNumCornerOffsets
    };

    TesselatorRect(float width, float height);

    void GenerateFill(VertexArray& out) override;
    void GenerateFillTexture(VertexArray& out, const Transform& transform) override;
    std::int32_t GetFillVertexCount() const override { return 4; }
    void GenerateStroke(VertexArray& out) override;
    void GetSelfBounds(Rect& rect) override;
    std::int32_t GetStrokeVertexCount() const override { return 10; }
    Type GetType() const override { return kType_Rect; }

    // The offset is always stored; it only counts once it is above float
    // rounding noise.
    void SetCornerOffset(Corner index, float value);
    float GetCornerOffset(Corner index) const { return fOffsets[index]; }
    bool HasOffsets() const { return fOffsetMask != 0; }
    std::uint8_t GetOffsetMask() const { return fOffsetMask; }
    // q of each fill vertex in strip order (top-left, bottom-left,
    // top-right, bottom-right), valid after GenerateFillTexture.
    const float* GetCornerQ() const { return fQ; }

private:
    // The fill's corners in strip order.
    void GetQuad(Vertex2 quad[4]) const;
    void ComputeQ(const Vertex2 quad[4]);

    float fOffsets[kNumCornerOffsets];
    float fQ[4];
    std::uint8_t fOffsetMask;
};

} // namespace Qel
