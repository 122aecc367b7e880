#pragma once

#include "Qel_Rect.hpp"
#include "Qel_TesselatorShape.hpp"

#include <cstdint>

namespace Qel
{

// Free-form geometry given by a script: vertices (stored relative to the
// centre of their bounds, the offset), texture coordinates and 0-based
// 16-bit indices, drawn in one of six primitive modes.
class TesselatorMesh : public TesselatorShape
{
public:
    // The primitive modes, numbered as the geometry's.
    enum Mode
    {
        kStrip = Geometry::kTriangleStrip,
        kFan = Geometry::kTriangleFan,
        kTriangles = Geometry::kTriangles,
        kIndexed = Geometry::kIndexedTriangles,
        kLineLoop = Geometry::kLineLoop,
        kLines = Geometry::kLines,
    };

    TesselatorMesh(Qel_Allocator* allocator, Mode mode);

    // Tesselator
    void GenerateStroke(VertexArray& out) override;
    void GetSelfBounds(Rect& rect) override;
    std::int32_t GetStrokeVertexCount() const override;
    Type GetType() const override { return kType_Mesh; }

    // TesselatorShape
    void GenerateFill(VertexArray& out) override;
    void GenerateFillTexture(VertexArray& out, const Transform& transform) override;
    void GenerateFillIndices(Array<std::uint16_t>& out) override;
    Geometry::Mode GetFillPrimitive() const override { return Geometry::Mode(fMode); }
    std::int32_t GetFillVertexCount() const override { return fMesh.Length(); }

    Mode GetMode() const { return fMode; }
    std::int32_t GetVertexCount() const { return fMesh.Length(); }

    VertexArray& GetMesh() { return fMesh; }
    VertexArray& GetUV() { return fUV; }
    Array<std::uint16_t>& GetIndices() { return fIndices; }
    const Vertex2& GetOffset() const { return fOffset; }
    void SetOffset(const Vertex2& offset) { fOffset = offset; }
    std::uint16_t GetLowestIndex() const { return fLowestIndex; }
    void SetLowestIndex(std::uint16_t index) { fLowestIndex = index; }

    // Moves the vertices by minus the centre of their bounds, which becomes
    // the offset ((0, 0) when there are none).
    void Recenter();
    // The stored bounds, the stroke count and (on the next update) the
    // default texture coordinates are recomputed.
    void InvalidateBounds();
    // Once until InvalidateBounds: the bounds, and one texture coordinate
    // per vertex from them when the counts differ.
    void UpdateBoundsAndUVs();

    // Indices that name no vertex; the triangles holding them are left out
    // of the fill and the stroke.
    std::int32_t CountIndicesOutOfRange() const;

private:
    void StrokeOutline(VertexArray& out);
    void AppendStrip(VertexArray& out, const VertexArray& points, bool closed) const;

    Qel_Allocator* fAllocator;
    Mode fMode;
    VertexArray fMesh;
    VertexArray fUV;
    Array<std::uint16_t> fIndices;
    Vertex2 fOffset;
    Rect fBounds;
    std::uint16_t fLowestIndex;
    bool fBoundsValid;
    mutable std::int32_t fStrokeVertexCount;
    mutable float fCountedInnerWidth;
    mutable float fCountedOuterWidth;
};

} // namespace Qel
