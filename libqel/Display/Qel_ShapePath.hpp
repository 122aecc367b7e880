#pragma once

#include "Qel_ClosedPath.hpp"
#include "Qel_Geometry.hpp"
#include "Qel_PathVertexData.hpp"

struct Qel_Allocator;

namespace Qel
{

class TesselatorShape;
class Transform;

// Copies a vertex cache into render geometry in place of the default copy
// (the rectangle path adds per-corner q to its texture coordinates).
class PathGeometryUpdater
{
public:
    virtual void UpdateGeometry(Geometry& geometry, const PathVertexData& data,
                                const Matrix& srcToDst, std::uint32_t flags) = 0;

protected:
    ~PathGeometryUpdater() = default;
};

// A closed path drawn from a tesselator: rectangles, rounded rectangles,
// circles, polygons and meshes.
class ShapePath : public ClosedPath
{
public:
    static ShapePath* NewCircle(Qel_Allocator* allocator, float radius);
    static ShapePath* NewRoundedRect(Qel_Allocator* allocator, float width, float height,
                                     float radius);
    static ShapePath* NewPolygon(Qel_Allocator* allocator);

    // Takes ownership of the tesselator.
    ShapePath(Qel_Allocator* allocator, TesselatorShape* tesselator);
    ~ShapePath() override;

    void Update(RenderData& data, const Matrix& srcToDst) override;
    void UpdateResources(Renderer& renderer) const override;
    void Translate(float dx, float dy) override;
    void GetSelfBounds(Rect& rect) const override;
    bool SetSelfBounds(float width, float height) override;

    // When the world matrix is all that changed since the last Update (the
    // object moved, turned or scaled) and the path has a fill and no stroke:
    // the fill's positions recomputed exactly as Update would, and nothing
    // else. False, with nothing done, when Update must run instead.
    bool UpdateMovedFill(RenderData& data, const Matrix& srcToDst);

    // The two halves of Update; each does nothing without its paint.
    void UpdateFill(RenderData& data, const Matrix& srcToDst);
    void UpdateStroke(const Matrix& srcToDst);

    // Current fill texture coordinates into out (for scripts asking about
    // them).
    void UpdateFillTexture(VertexArray& out);

    // Allocated vertices of the geometry, or what the tesselator will make.
    std::int32_t GetFillVertexCount() const;
    std::int32_t GetStrokeVertexCount() const;
    // index is 0-based; false when out of range or unchanged.
    bool SetFillVertexColor(std::int32_t index, std::uint32_t rgba);
    bool SetStrokeVertexColor(std::int32_t index, std::uint32_t rgba);
    Geometry::ColorArray& GetFillVertexColors();
    Geometry::ColorArray& GetStrokeVertexColors();

    TesselatorShape* GetTesselator() const { return fTesselator; }
    Geometry& GetFillGeometry() const { return *fFillGeometry; }
    // The stroke's geometry and vertex cache are made when first asked for
    // (most shapes, images above all, never have a stroke).
    Geometry& GetStrokeGeometry() const { return *StrokeParts().fGeometry; }
    PathVertexData& GetFillSource() { return fFillSource; }
    PathVertexData& GetStrokeSource() { return StrokeParts().fSource; }
    Array<std::uint16_t>& GetFillIndices() { return fFillIndices; }

protected:
    void SetGeometryUpdater(PathGeometryUpdater* updater) { fGeometryUpdater = updater; }
    // The fill's texture coordinates for the paint into texVertices.
    void UpdateTexVertices(VertexArray& texVertices, Paint& paint, bool force);

    struct Stroke
    {
        Stroke(Qel_Allocator* allocator, Geometry::Mode mode);
        Geometry* fGeometry; // released through the owner's scene
        PathVertexData fSource;
    };
    Stroke& StrokeParts() const;

    // What a moved fill's update, its bounds and its drawing read first.
    TesselatorShape* fTesselator;
    Geometry* fFillGeometry;
    mutable Stroke* fStrokeParts;
    PathVertexData fFillSource;
    Array<std::uint16_t> fFillIndices;
    Qel_Allocator* fAllocator;
    PathGeometryUpdater* fGeometryUpdater;
};

} // namespace Qel
