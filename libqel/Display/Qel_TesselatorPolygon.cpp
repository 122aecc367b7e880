/*
 * Fills a contour by cutting off one corner triangle at a time, and strokes the contour itself
 * through TesselatorLine. The fill, its vertex count, the texture coordinates and the bounds call
 * Update first, which triangulates once and then answers from the stored result. The stroke reads
 * only the contour, so it still works when the triangulation has failed. SetContour replaces the
 * outline and clears both result flags through Invalidate.
 */
#include "Qel_TesselatorPolygon.hpp"

#include "Qel_Log.hpp"
#include "Qel_Matrix.hpp"
#include "Qel_TesselatorLine.hpp"
#include "Qel_Transform.hpp"

#include <vector>

namespace Qel
{

namespace
{

constexpr float kEarEpsilon = 1e-10f;

// The sign gives the direction: (0,0), (1,0), (1,1), (0,1) yields 1, and the same points in
// reverse yield -1.
float SignedArea(const Vertex2* p, std::int32_t n)
{
    float area = 0.f;
    for (std::int32_t prev = n - 1, i = 0; i < n; prev = i++)
    {
        area += p[prev].x * p[i].y - p[i].x * p[prev].y;
    }
    return area * 0.5f;
}

// Inside or on an edge of the triangle abc (counter-clockwise in the
// orientation the clipping uses).
bool InsideTriangle(const Vertex2& a, const Vertex2& b, const Vertex2& c, const Vertex2& p)
{
    float abp = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    float bcp = (c.x - b.x) * (p.y - b.y) - (c.y - b.y) * (p.x - b.x);
    float cap = (a.x - c.x) * (p.y - c.y) - (a.y - c.y) * (p.x - c.x);
    return abp >= 0.f && bcp >= 0.f && cap >= 0.f;
}

bool SamePoint(const Vertex2& a, const Vertex2& b)
{
    return a.x == b.x && a.y == b.y;
}

// u, w1 and w2 are positions in v, not contour indices. The cross product is twice the triangle's
// signed area, so a straight or inward corner is rejected before the costlier search for points
// inside.
bool IsEar(const Vertex2* p, const std::vector<std::int32_t>& v, std::int32_t u, std::int32_t w1,
           std::int32_t w2, std::int32_t m)
{
    const Vertex2& a = p[v[static_cast<size_t>(u)]];
    const Vertex2& b = p[v[static_cast<size_t>(w1)]];
    const Vertex2& c = p[v[static_cast<size_t>(w2)]];
    if ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x) < kEarEpsilon)
    {
        return false;
    }
    for (std::int32_t k = 0; k < m; ++k)
    {
        if (k == u || k == w1 || k == w2)
        {
            continue;
        }
        if (InsideTriangle(a, b, c, p[v[static_cast<size_t>(k)]]))
        {
            return false;
        }
    }
    return true;
}

} // namespace

TesselatorPolygon::TesselatorPolygon(Qel_Allocator* allocator)
    : fContour(allocator), fTriangles(allocator), fContourOffset{0.f, 0.f}, fCenter{0.f, 0.f},
      fTriangulated(false), fFailed(false), fSourceIndices(nullptr)
{
}

// Appends to its outputs without clearing them, and on failure leaves the triangles cut so far,
// which is why Update empties them both before and after. An outline of m points left after
// dropping repeats gives m - 2 triangles.
bool TesselatorPolygon::Triangulate(const VertexArray& points, VertexArray& triangles, Rect& bounds,
                                    Array<std::uint16_t>* sourceIndices, std::int64_t maxWork,
                                    bool* tooMuchWork)
{
    if (tooMuchWork)
    {
        *tooMuchWork = false;
    }
    const std::int32_t n = points.Length();
    if (n < 3)
    {
        return false;
    }
    const Vertex2* p = points.ReadAccess();
    const bool counterClockwise = SignedArea(p, n) > 0.f;
    // A point repeating its predecessor (a contour closed by repeating its
    // first point, say) would sit on the edge of every ear next to it and
    // leave none; it adds nothing to the shape, so it is dropped.
    std::vector<std::int32_t> v;
    v.reserve(static_cast<size_t>(n));
    for (std::int32_t i = 0; i < n; ++i)
    {
        // A contour without positive area is walked backwards, since IsEar accepts only corners
        // that turn the positive way. The indices still refer to the caller's order.
        std::int32_t index = counterClockwise ? i : n - 1 - i;
        if (!v.empty() && SamePoint(p[v.back()], p[index]))
        {
            continue;
        }
        v.push_back(index);
    }
    // Catches the repeat across the wrap, which the loop above cannot see: a square closed with a
    // fifth point is left with 4.
    while (v.size() > 1 && SamePoint(p[v.back()], p[v.front()]))
    {
        v.pop_back();
    }

    std::int32_t m = static_cast<std::int32_t>(v.size());
    if (m < 3)
    {
        return false;
    }
    // Each full pass over the remaining points without finding an ear
    // (twice round) means there is none to find.
    std::int32_t budget = 2 * m;
    std::int64_t work = 0;
    std::int32_t w1 = m - 1;
    while (m > 2)
    {
        if (budget-- <= 0)
        {
            return false;
        }
        // Each ear test looks at every remaining point.
        work += m;
        // If every corner tried is an ear, 100 points cost 100 + 99 + ... + 3 = 5,047; each failed
        // test adds to that.
        if (work > maxWork)
        {
            if (tooMuchWork)
            {
                *tooMuchWork = true;
            }
            return false;
        }
        // The previous middle corner's slot becomes the new start. After a failed test this moves
        // on by one point; after a cut, the erase has put the old w2 in that slot, or at 0 when
        // the slot is past the end, so clipping goes on beyond the removed corner.
        std::int32_t u = w1 >= m ? 0 : w1;
        w1 = u + 1 >= m ? 0 : u + 1;
        std::int32_t w2 = w1 + 1 >= m ? 0 : w1 + 1;
        if (!IsEar(p, v, u, w1, w2, m))
        {
            continue;
        }
        for (std::int32_t k : {u, w1, w2})
        {
            std::int32_t index = v[static_cast<size_t>(k)];
            triangles.Append(p[index]);
            bounds.Union(p[index]);
            if (sourceIndices)
            {
                sourceIndices->Append(static_cast<std::uint16_t>(index));
            }
        }
        v.erase(v.begin() + w1);
        --m;
        budget = 2 * m;
    }
    return true;
}

// A failure counts as a result too, so a bad outline is not tried again on each query. The
// caller's index array is filled only during a run, so one set afterwards stays untouched until
// Invalidate.
void TesselatorPolygon::Update() const
{
    if (fTriangulated || fFailed)
    {
        return;
    }
    fTriangles.Empty();
    fBounds.SetEmpty();
    if (fSourceIndices)
    {
        fSourceIndices->Empty();
    }
    bool tooMuchWork = false;
    if (Triangulate(fContour, fTriangles, fBounds, fSourceIndices, kMaxWork, &tooMuchWork))
    {
        fTriangulated = true;
        fCenter = fBounds.GetCenter();
        return;
    }
    if (tooMuchWork)
    {
        // Once per outline: it stays failed until the outline changes.
        Qel_LogPrintf("WARNING: a polygon of %d points is too complex to fill (more than %lld "
                      "point tests); only its stroke is drawn\n",
                      static_cast<int>(fContour.Length()), static_cast<long long>(kMaxWork));
    }
    fFailed = true;
    fTriangles.Empty();
    fBounds.SetEmpty();
    if (fSourceIndices)
    {
        fSourceIndices->Empty();
    }
}

// The points must not lie inside fContour, which is emptied before they are read. Points spanning
// x 10 to 30 are stored as -10 to 10 with offset x 20.
void TesselatorPolygon::SetContour(const Vertex2* points, std::int32_t n)
{
    fContour.Empty();
    Rect bounds;
    for (std::int32_t i = 0; i < n; ++i)
    {
        fContour.Append(points[i]);
        bounds.Union(points[i]);
    }
    fContourOffset = bounds.NotEmpty() ? bounds.GetCenter() : Vertex2{0.f, 0.f};
    Vertex2_Translate(fContour.WriteAccess(), fContour.Length(), -fContourOffset.x,
                      -fContourOffset.y);
    Invalidate();
}

void TesselatorPolygon::Invalidate()
{
    fTriangulated = false;
    fFailed = false;
}

void TesselatorPolygon::GenerateFill(VertexArray& out)
{
    Update();
    for (std::int32_t i = 0; i < fTriangles.Length(); ++i)
    {
        out.Append(fTriangles[i]);
    }
}

void TesselatorPolygon::GenerateFillTexture(VertexArray& out, const Transform& transform)
{
    Update();
    const float sw = fBounds.NotEmpty() ? fBounds.Width() : 0.f;
    const float sh = fBounds.NotEmpty() ? fBounds.Height() : 0.f;
    const std::int32_t start = out.Length();
    for (std::int32_t i = 0; i < fTriangles.Length(); ++i)
    {
        out.Append(fTriangles[i]);
    }
    // Taken after the appends, since growing the array may move its storage. Starting at start
    // leaves vertices already in out unchanged.
    Vertex2* p = out.WriteAccess() + start;
    const std::int32_t n = out.Length() - start;
    if (transform.IsIdentity())
    {
        // The contour is centred on the origin, so adding 0.5 brings the result to 0..1: at width
        // 20, x = -10 gives 0 and x = 10 gives 1. After a failed triangulation the sizes are 0,
        // but so is n, and no point meets the reciprocals.
        Vertex2_ScaleTranslate(p, n, 1.f / sw, 1.f / sh, 0.5f, 0.5f);
        return;
    }
    Matrix m;
    TextureMatrix(transform, 1.f / sw, 1.f / sh, m);
    m.ApplyToPoints(p, n);
}

std::int32_t TesselatorPolygon::GetFillVertexCount() const
{
    Update();
    return fTriangles.Length();
}

void TesselatorPolygon::GenerateStroke(VertexArray& out)
{
    TesselatorLine line(fContour, true);
    line.SetInnerWidth(fInnerWidth);
    line.SetOuterWidth(fOuterWidth);
    line.GenerateStroke(out);
}

void TesselatorPolygon::GetSelfBounds(Rect& rect)
{
    Update();
    rect = fBounds;
}

// Depends on the contour's length alone and starts no triangulation: 4 points give 10.
std::int32_t TesselatorPolygon::GetStrokeVertexCount() const
{
    return TesselatorLine::VertexCountForPoints(fContour.Length());
}

} // namespace Qel
