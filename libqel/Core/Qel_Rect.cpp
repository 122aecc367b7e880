/*
 * Geometry on axis-aligned float rectangles, done in place on the four edges or returned as a new
 * value. The methods that move, combine or compare rectangles test the empty mark in xMin first,
 * since the other edges of an empty rectangle may hold leftovers. GetCenter, MoveCenterToOrigin
 * and ToQuad read the edges unchecked, so they need a non-empty rectangle.
 */
#include "Qel_Rect.hpp"

#include <algorithm>

namespace Qel
{

const Rect& Rect::Zero()
{
    static const Rect kZero(0.f, 0.f, 0.f, 0.f);
    return kZero;
}

void Rect::Initialize(float halfWidth, float halfHeight)
{
    xMin = -halfWidth;
    yMin = -halfHeight;
    xMax = halfWidth;
    yMax = halfHeight;
}

void Rect::Initialize(const Vertex2& center, float width, float height)
{
    float hw = width * 0.5f;
    float hh = height * 0.5f;
    xMin = center.x - hw;
    yMin = center.y - hh;
    xMax = center.x + hw;
    yMax = center.y + hh;
}

Rect Rect::Inflate(float d) const
{
    // An empty rectangle grows as if it were a point at the origin: Inflate(2) gives (-2, -2, 2,
    // 2).
    if (IsEmpty())
    {
        return Rect(-d, -d, d, d);
    }
    return Rect(xMin - d, yMin - d, xMax + d, yMax + d);
}

void Rect::Translate(float dx, float dy)
{
    // Shifting the mark by a large enough dx would make an empty rectangle look filled.
    if (NotEmpty())
    {
        xMin += dx;
        xMax += dx;
        yMin += dy;
        yMax += dy;
    }
}

// Scales about the origin, not the center: (2, 2, 4, 4) by 2 becomes (4, 4, 8, 8).
void Rect::Scale(float sx, float sy)
{
    if (NotEmpty())
    {
        xMin *= sx;
        xMax *= sx;
        yMin *= sy;
        yMax *= sy;
    }
}

void Rect::Union(const Vertex2& point)
{
    if (IsEmpty())
    {
        *this = Rect(point.x, point.y, point.x, point.y);
        return;
    }
    xMin = std::min(xMin, point.x);
    yMin = std::min(yMin, point.y);
    xMax = std::max(xMax, point.x);
    yMax = std::max(yMax, point.y);
}

void Rect::Union(const Rect& other)
{
    if (other.IsEmpty())
    {
        return;
    }
    if (IsEmpty())
    {
        *this = other;
        return;
    }
    xMin = std::min(xMin, other.xMin);
    yMin = std::min(yMin, other.yMin);
    xMax = std::max(xMax, other.xMax);
    yMax = std::max(yMax, other.yMax);
}

bool Rect::Intersects(const Rect& other) const
{
    // Strict comparisons: rectangles that only share an edge, such as (0, 0, 2, 2) and (2, 0, 4,
    // 2), do not intersect.
    return NotEmpty() && other.NotEmpty() && other.xMin < xMax && xMin < other.xMax &&
           other.yMin < yMax && other.yMax > yMin;
}

void Rect::Intersect(const Rect& other)
{
    if (!Intersects(other))
    {
        SetEmpty();
        return;
    }
    xMin = std::max(xMin, other.xMin);
    yMin = std::max(yMin, other.yMin);
    xMax = std::min(xMax, other.xMax);
    yMax = std::min(yMax, other.yMax);
}

bool Rect::Contains(const Rect& other) const
{
    return NotEmpty() && other.NotEmpty() && xMin <= other.xMin && xMax >= other.xMax &&
           yMin <= other.yMin && yMax >= other.yMax;
}

bool Rect::ContainsInterior(float x, float y) const
{
    return NotEmpty() && xMin < x && x < xMax && yMin < y && y < yMax;
}

bool Rect::HitTest(float x, float y) const
{
    // Edges count here, so a zero-area rectangle is hit at its own point, while ContainsInterior
    // accepts no point of it.
    return NotEmpty() && xMin <= x && x <= xMax && yMin <= y && y <= yMax;
}

Vertex2 Rect::GetCenter() const
{
    return Vertex2{(xMin + xMax) * 0.5f, (yMin + yMax) * 0.5f};
}

void Rect::MoveCenterToOrigin()
{
    float hw = (xMax - xMin) * 0.5f;
    float hh = (yMax - yMin) * 0.5f;
    Initialize(hw, hh);
}

void Rect::ToQuad(Vertex2 quad[4]) const
{
    quad[0] = Vertex2{xMin, yMin};
    quad[1] = Vertex2{xMin, yMax};
    quad[2] = Vertex2{xMax, yMin};
    quad[3] = Vertex2{xMax, yMax};
}

} // namespace Qel
