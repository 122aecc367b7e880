#pragma once

#include "Qel_Tesselator.hpp"

namespace Qel
{

struct Matrix;
class Transform;

// Base of the closed shapes (rectangle, rounded rectangle, circle, polygon,
// mesh): a fill besides the stroke, and texture bounds - the part of a
// bitmap's texture its image covers - that scale the fill's texture
// coordinates.
class TesselatorShape : public Tesselator
{
public:
    TesselatorShape();

    void GenerateStrokeTexture(VertexArray& out, std::int32_t numVertices) override;

    virtual void GenerateFill(VertexArray& out) = 0;
    virtual void GenerateFillTexture(VertexArray& out, const Transform& transform) = 0;
    virtual void GenerateFillIndices(Array<std::uint16_t>& out);
    virtual Geometry::Mode GetFillPrimitive() const { return Geometry::kTriangleStrip; }
    virtual std::int32_t GetFillVertexCount() const = 0;
    // False: the shape cannot be resized this way.
    virtual bool SetSelfBounds(float width, float height);

    void SetTextureBounds(float x, float y)
    {
        fTextureBounds.x = x;
        fTextureBounds.y = y;
    }
    void ClearTextureBounds() { SetTextureBounds(0.f, 0.f); }
    const Vertex2& GetTextureBounds() const { return fTextureBounds; }
    bool HasTextureBounds() const;

protected:
    // Scales points by the texture bounds; a factor near 0 counts as 1.
    void ApplyTextureBounds(Vertex2* points, std::int32_t n) const;
    // The texture transform's own matrix for a fill whose unit square spans
    // scale: scale by (xScale sx, yScale sy), rotate by -rotation, move by
    // (x + 0.5, y + 0.5).
    static void TextureMatrix(const Transform& transform, float sx, float sy, Matrix& out);

    Vertex2 fTextureBounds;
};

} // namespace Qel
