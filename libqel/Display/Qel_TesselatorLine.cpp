#include "Qel_TesselatorLine.hpp"

#include "Qel_MathConstants.hpp"

#include <cmath>

namespace Qel
{

namespace
{

// sin 87 degrees: joins turning more than 174 degrees get square ends.
constexpr float kSquareTurnSine = 0.9986295f;
// sin 75 degrees: joins turning more than 150 degrees are bevelled.
constexpr float kBevelTurnSine = 0.9659258f;

// False for a segment of no length (or not a number): it has no direction.
bool UnitDirection(const Vertex2& p, const Vertex2& q, Vertex2& d, float& length2)
{
    float ex = q.x - p.x;
    float ey = q.y - p.y;
    length2 = ex * ex + ey * ey;
    if (!(length2 > 0.f))
    {
        return false;
    }
    float length = std::sqrt(length2);
    d = Vertex2{ex / length, ey / length};
    return true;
}

Vertex2 NormalOf(const Vertex2& d)
{
    return Vertex2{d.y, -d.x};
}

} // namespace

TesselatorLine::TesselatorLine(const VertexArray& points, bool closed)
    : fPoints(points), fIsClosed(closed)
{
}

void TesselatorLine::GetSelfBounds(Rect&)
{
    // A line's bounds are its path's.
}

std::int32_t TesselatorLine::GetStrokeVertexCount() const
{
    return VertexCountForPoints(fPoints.Length());
}

void TesselatorLine::AppendPair(VertexArray& out, const Vertex2& p, const Vertex2& n, float a,
                                float b)
{
    out.Append(Vertex2{p.x + a * n.x, p.y + a * n.y});
    out.Append(Vertex2{p.x - b * n.x, p.y - b * n.y});
}

std::int32_t TesselatorLine::AppendJoin(VertexArray& out, const Vertex2& p, const Vertex2& q,
                                        Direction& dir)
{
    Vertex2 d2;
    float length2;
    if (!UnitDirection(p, q, d2, length2))
    {
        // A repeated point: the direction carries on to the next real segment
        // instead of turning into NaN vertices.
        return -1;
    }
    Vertex2 n2 = NormalOf(d2);
    const Vertex2 d1 = dir.d;
    const Vertex2 n1 = dir.n;
    dir.d = d2;
    dir.n = n2;

    float c = d1.x * d2.x + d1.y * d2.y;
    float s2 = (1.f - c) * 0.5f;
    if (std::fabs(s2) < kEpsilon)
    {
        return -1;
    }
    const float inner = fInnerWidth;
    const float outer = fOuterWidth;
    float s = std::sqrt(s2);
    if (s > kSquareTurnSine)
    {
        AppendPair(out, p, n1, inner, outer);
        AppendPair(out, p, n2, inner, outer);
        return 4;
    }
    float h = std::sqrt((c + 1.f) * 0.5f);
    float w = d1.x * d2.y - d1.y * d2.x;
    float sigma = w <= 0.f ? s : -s;
    Vertex2 m{h * n1.x - sigma * d1.x, h * n1.y - sigma * d1.y};
    float a = inner / h;
    float b = outer / h;
    if (length2 < a * a || length2 < b * b)
    {
        AppendPair(out, p, n1, inner, outer);
        AppendPair(out, p, n2, inner, outer);
        return 4;
    }
    if (s < kBevelTurnSine)
    {
        AppendPair(out, p, m, a, b);
        return 2;
    }
    if (w <= 0.f)
    {
        Vertex2 v{p.x + a * m.x, p.y + a * m.y};
        out.Append(v);
        out.Append(Vertex2{p.x - outer * n1.x, p.y - outer * n1.y});
        out.Append(v);
        out.Append(Vertex2{p.x - outer * n2.x, p.y - outer * n2.y});
    }
    else
    {
        Vertex2 v{p.x - b * m.x, p.y - b * m.y};
        out.Append(Vertex2{p.x + inner * n1.x, p.y + inner * n1.y});
        out.Append(v);
        out.Append(Vertex2{p.x + inner * n2.x, p.y + inner * n2.y});
        out.Append(v);
    }
    return 4;
}

void TesselatorLine::StrokeOpen(VertexArray& out)
{
    const std::int32_t n = fPoints.Length();
    if (n < 2)
    {
        return;
    }
    const Vertex2* p = fPoints.ReadAccess();
    // The first segment that has a length gives the starting direction;
    // repeated points ahead of it are skipped.
    Direction dir;
    float length2;
    std::int32_t first = 0;
    while (first + 1 < n && !UnitDirection(p[first], p[first + 1], dir.d, length2))
    {
        ++first;
    }
    if (first + 1 >= n)
    {
        return;
    }
    dir.n = NormalOf(dir.d);
    AppendPair(out, p[first], dir.n, fInnerWidth, fOuterWidth);
    for (std::int32_t i = first + 1; i + 1 < n; ++i)
    {
        AppendJoin(out, p[i], p[i + 1], dir);
    }
    AppendPair(out, p[n - 1], dir.n, fInnerWidth, fOuterWidth);
}

void TesselatorLine::StrokeClosed(VertexArray& out)
{
    const std::int32_t n = fPoints.Length();
    if (n < 3)
    {
        return;
    }
    const Vertex2* p = fPoints.ReadAccess();
    // The direction arriving at the first join is that of the last segment
    // that has a length (repeated points are skipped).
    Direction dir;
    float length2;
    std::int32_t last = n - 1;
    while (last > 0 && !UnitDirection(p[last - 1], p[last], dir.d, length2))
    {
        --last;
    }
    if (last == 0)
    {
        return;
    }
    dir.n = NormalOf(dir.d);

    const std::int32_t start = out.Length();
    AppendJoin(out, p[n - 1], p[0], dir);
    for (std::int32_t i = 0; i + 1 < n; ++i)
    {
        AppendJoin(out, p[i], p[i + 1], dir);
    }
    // Joining once more at the last point closes the strip onto its start;
    // when that join adds nothing (a straight run), the first pair is
    // repeated instead.
    if (AppendJoin(out, p[n - 1], p[0], dir) > 0)
    {
        return;
    }
    if (out.Length() - start >= 2)
    {
        Vertex2 a = out[start];
        Vertex2 b = out[start + 1];
        out.Append(a);
        out.Append(b);
    }
}

void TesselatorLine::GenerateStroke(VertexArray& out)
{
    if (fIsClosed)
    {
        StrokeClosed(out);
    }
    else
    {
        StrokeOpen(out);
    }
}

} // namespace Qel
