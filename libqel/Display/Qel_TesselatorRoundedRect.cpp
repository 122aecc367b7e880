/*
 * Builds a rounded rectangle out of a circle: the corner arcs are generated round the origin, then
 * each quarter is pushed out to its own corner. Fill, stroke and both vertex counts take their
 * radius from ClampedRadius, so generated vertices and counts stay in step only while they share
 * it. The textured fill runs the plain fill and turns those positions into texture coordinates in
 * place.
 */
#include "Qel_TesselatorRoundedRect.hpp"

#include "Qel_MathConstants.hpp"
#include "Qel_Matrix.hpp"
#include "Qel_Rect.hpp"
#include "Qel_Transform.hpp"

#include <algorithm>
#include <cmath>

namespace Qel
{

namespace
{

// Moves four equal runs of points, one per corner: the arcs were built
// around the origin in the order bottom-right, bottom-left, top-left,
// top-right.
void SpreadQuarters(Vertex2* p, std::int32_t quarter, float a, float b)
{
    const float dx[4] = {a, -a, -a, a};
    const float dy[4] = {b, b, -b, -b};
    for (int q = 0; q < 4; ++q)
    {
        Vertex2_Translate(p + q * quarter, quarter, dx[q], dy[q]);
    }
}

} // namespace

TesselatorRoundedRect::TesselatorRoundedRect(float width, float height, float radius)
    : TesselatorRectBase(width, height), fRadius(radius)
{
}

float TesselatorRoundedRect::ClampedRadius() const
{
    // Half sizes 50 and 20 with radius 30 give 20, so two arcs on one side never overlap.
    float limit = std::min(fHalfWidth, fHalfHeight);
    return std::min(std::max(fRadius, 0.f), limit);
}

void TesselatorRoundedRect::GenerateFill(VertexArray& out)
{
    const float c = ClampedRadius();
    // A NaN radius ends up here as well. GetFillVertexCount must keep the same test, or its 4
    // would not match.
    if (!(std::fabs(c) >= kEpsilon))
    {
        AppendRect(out, fHalfWidth, fHalfHeight);
        return;
    }
    // The array may already hold other vertices; just those from start on are moved.
    const std::int32_t start = out.Length();
    AppendCircleFan(out, c, true);
    const float a = fHalfWidth - c;
    const float b = fHalfHeight - c;
    SpreadQuarters(out.WriteAccess() + start, (out.Length() - start) / 4, a, b);
    // The right edge's band, then the centre.
    out.Append(Vertex2{fHalfWidth, b});
    // The point is doubled so that the strip passes from the band to the centre through triangles
    // without area.
    out.Append(Vertex2{a, b});
    out.Append(Vertex2{a, b});
    out.Append(Vertex2{-a, b});
    out.Append(Vertex2{a, -b});
    out.Append(Vertex2{-a, -b});
}

std::int32_t TesselatorRoundedRect::GetFillVertexCount() const
{
    const float c = ClampedRadius();
    if (!(std::fabs(c) >= kEpsilon))
    {
        return 4;
    }
    // The count includes the six vertices appended after the arcs: depth 1 gives 16 * 2 - 2 = 30,
    // which is 24 for the arcs, six per corner.
    return 16 * (1 << DepthForRadius(c)) - 2;
}

void TesselatorRoundedRect::GenerateFillTexture(VertexArray& out, const Transform& transform)
{
    const std::int32_t start = out.Length();
    GenerateFill(out);
    const std::int32_t n = out.Length() - start;
    Vertex2* p = out.WriteAccess() + start;
    // Scaling comes first, while the points are still centred on the origin, so the image shrinks
    // or grows about its middle.
    ApplyTextureBounds(p, n);
    const float sx = 1.f / (2.f * fHalfWidth);
    const float sy = 1.f / (2.f * fHalfHeight);
    if (transform.IsIdentity())
    {
        for (std::int32_t i = 0; i < n; ++i)
        {
            // With a half width of 50, sx is 0.01, so x = -50 becomes 0 and x = 50 becomes 1.
            p[i].x = (p[i].x + fHalfWidth) * sx;
            p[i].y = (p[i].y + fHalfHeight) * sy;
        }
        return;
    }
    Matrix m;
    TextureMatrix(transform, sx, sy, m);
    m.ApplyToPoints(p, n);
}

void TesselatorRoundedRect::GenerateStroke(VertexArray& out)
{
    // The outline follows the fill's corners, so the radius is clamped the
    // same way.
    const float c = ClampedRadius();
    const std::int32_t start = out.Length();
    AppendCircleStroke(out, c, true);
    const std::int32_t n = out.Length() - start;
    // The last two vertices close the outline and belong to no quarter.
    const std::int32_t quarter = (n - 2) / 4;
    const float a = fHalfWidth - c;
    const float b = fHalfHeight - c;
    Vertex2* p = out.WriteAccess() + start;
    SpreadQuarters(p, quarter, a, b);
    // The closing pair goes back to the first corner.
    Vertex2_Translate(p + n - 2, 2, a, b);
}

void TesselatorRoundedRect::GetSelfBounds(Rect& rect)
{
    rect.Initialize(fHalfWidth, fHalfHeight);
}

std::int32_t TesselatorRoundedRect::GetStrokeVertexCount() const
{
    return CircleStrokeCount(DepthForRadius(ClampedRadius() + fOuterWidth), true);
}

} // namespace Qel
