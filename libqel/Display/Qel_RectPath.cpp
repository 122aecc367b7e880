/*
 * Copies a rectangle's cached vertices into render geometry, moving positions by the object's
 * matrix and weighting texture coordinates when corners are offset. A path made by NewRect is its
 * own geometry updater, so UpdateGeometry serves the data it is handed, and the flags choose which
 * parts are rewritten.
 */
#include "Qel_RectPath.hpp"

#include "Qel_Matrix.hpp"
#include "Qel_TesselatorRect.hpp"

namespace Qel
{

RectPath* RectPath::NewRect(Qel_Allocator* allocator, float width, float height)
{
    RectPath* path = new RectPath(allocator, new TesselatorRect(width, height));
    path->SetGeometryUpdater(path);
    return path;
}

RectPath::RectPath(Qel_Allocator* allocator, TesselatorRect* tesselator)
    : ShapePath(allocator, tesselator)
{
    // The stroke's vertices are made with the first stroke: most rectangles
    // (images above all) never have one.
    fFillGeometry->Resize(4, false);
    SetProperty(kIsRectPath, true);
}

TesselatorRect& RectPath::GetRectTesselator() const
{
    // The cast holds because the constructor takes only a TesselatorRect.
    return *static_cast<TesselatorRect*>(fTesselator);
}

void RectPath::UpdateGeometry(Geometry& geometry, const PathVertexData& data,
                              const Matrix& srcToDst, std::uint32_t flags)
{
    if (!flags)
    {
        return;
    }
    const VertexArray& positions = data.Vertices();
    const VertexArray& texture = data.TexVertices();
    const std::uint32_t n = std::uint32_t(positions.Length());
    if (geometry.GetVerticesAllocated() < n)
    {
        if (!geometry.Resize(n, false))
        {
            geometry.SetVerticesUsed(0); // no room: nothing is drawn
            return;
        }
        // After a resize the vertices are written afresh, so positions and any texture coordinates
        // are copied even if the caller asked for only one of them.
        flags |= kCopyVertices | (texture.Length() > 0 ? kCopyTexture : 0u);
    }
    // Only the fill's four corners carry q; the stroke's coordinates are
    // plain.
    const TesselatorRect& rect = GetRectTesselator();
    // The fill is recognised by the address of its data. The limit of four keeps q[i] below within
    // the corners.
    const bool projective =
        (flags & kCopyTexture) && rect.HasOffsets() && &data == &fFillSource && n <= 4;
    const float* q = rect.GetCornerQ();
    const PathVertexData::FloatArray* z = data.FindVertexExtension(ZValuesKey);
    const std::uint32_t zCount = z ? std::uint32_t(z->Length()) : 0;

    Geometry::Vertex* out = geometry.GetVertexData();
    for (std::uint32_t i = 0; i < n; ++i)
    {
        Geometry::Vertex& v = out[i];
        if (flags & kCopyVertices)
        {
            Vertex2 p = positions[std::int32_t(i)];
            srcToDst.Apply(p);
            v.x = p.x;
            v.y = p.y;
            // Vertices without a depth value lie at 0, so a short or missing array is allowed.
            v.z = i < zCount ? (*z)[std::int32_t(i)] : 0.f;
        }
        if ((flags & kCopyTexture) && i < std::uint32_t(texture.Length()))
        {
            const Vertex2& t = texture[std::int32_t(i)];
            // With q 2, the coordinate (0.5, 1) is stored as (1, 2, 2); dividing by q gives (0.5,
            // 1) back. Without projection w is 1 and nothing changes.
            const float w = projective ? q[i] : 1.f;
            v.u = w * t.x;
            v.v = w * t.y;
            v.q = w;
        }
    }
    geometry.SetVerticesUsed(n);
}

} // namespace Qel
