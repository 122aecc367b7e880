#pragma once

#include "Qel_Rect.hpp"
#include "Qel_TesselatorShape.hpp"

namespace Qel
{

// A simple polygon given by its contour, filled by ear clipping (separate
// triangles). Triangulation runs lazily and its result - success or
// failure - stays until the contour changes.
class TesselatorPolygon : public TesselatorShape
{
public:
    explicit TesselatorPolygon(Qel_Allocator* allocator);

    void GenerateFill(VertexArray& out) override;
    void GenerateFillTexture(VertexArray& out, const Transform& transform) override;
    Geometry::Mode GetFillPrimitive() const override { return Geometry::kTriangles; }
    std::int32_t GetFillVertexCount() const override;
    void GenerateStroke(VertexArray& out) override;
    void GetSelfBounds(Rect& rect) override;
    std::int32_t GetStrokeVertexCount() const override;
    Type GetType() const override { return kType_Polygon; }

    // Replaces the contour with the n points, moved so that their bounds
    // are centred on the origin.
    void SetContour(const Vertex2* points, std::int32_t n);
    const VertexArray& GetContour() const { return fContour; }
    // Where the contour's centre was before it was moved to the origin.
    const Vertex2& GetContourOffset() const { return fContourOffset; }
    // Forgets the triangulation; the next query runs it again.
    void Invalidate();

    // For each triangle point, the triangulation writes the index of its
    // contour point here (the array belongs to the caller; may be null).
    void SetSourceIndices(Array<std::uint16_t>* indices) { fSourceIndices = indices; }

    bool IsTriangulated() const { return fTriangulated; }
    bool HasFailed() const { return fFailed; }
    const VertexArray& GetTriangles() const { return fTriangles; }

    // The most point-in-ear tests one triangulation makes (about one frame's
    // work): ear clipping costs the square of the point count, and more when
    // the outline crosses itself, so a simple outline of about 8,000 points
    // fills and larger or tangled ones give up.
    static constexpr std::int64_t kMaxWork = std::int64_t(1) << 25;

    // Ear clipping of points into triangles (three points each). False for
    // fewer than 3 points, a contour that leaves no ear (self-intersecting
    // or degenerate), or one that needs more than `maxWork` point tests
    // (`tooMuchWork` then says so). sourceIndices and tooMuchWork may be null.
    static bool Triangulate(const VertexArray& points, VertexArray& triangles, Rect& bounds,
                            Array<std::uint16_t>* sourceIndices, std::int64_t maxWork = kMaxWork,
                            bool* tooMuchWork = nullptr);

private:
    void Update() const;

    VertexArray fContour;
    mutable VertexArray fTriangles;
    mutable Rect fBounds;
    Vertex2 fContourOffset;
    mutable Vertex2 fCenter;
    mutable bool fTriangulated;
    mutable bool fFailed;
    Array<std::uint16_t>* fSourceIndices;
};

} // namespace Qel
