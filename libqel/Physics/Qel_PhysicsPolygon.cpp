/*
 * Screens polygon points, chain points and box sizes before they reach Box2D. Polygon points go
 * through a finite check, welding, a gift-wrapped hull and an area test, and the shape is written
 * only once all of these pass. The two chain functions share one distance limit, so thinned points
 * also meet the spacing test. No state is kept between calls.
 */
#include "Qel_PhysicsPolygon.hpp"

#include <box2d/b2_polygon_shape.h>

#include <cmath>

namespace Qel
{

namespace
{
bool IsFinite(const b2Vec2& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}
} // namespace

bool PhysicsPolygon::Set(b2PolygonShape& shape, const b2Vec2* points, int count)
{
    // The cut comes before welding, so a duplicate among the first 8 still uses up a place.
    if (count > kMaxVertices)
    {
        count = kMaxVertices;
    }
    b2Vec2 kept[kMaxVertices];
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        if (!IsFinite(points[i]))
        {
            return false;
        }
        bool unique = true;
        for (int j = 0; j < n && unique; ++j)
        {
            // Squared distances avoid a root: points 0.04 apart give 0.0016, under 0.0025, so the
            // later one is dropped.
            unique = b2DistanceSquared(points[i], kept[j]) >= kWeldDistance * kWeldDistance;
        }
        if (unique)
        {
            kept[n++] = points[i];
        }
    }
    if (n < 3)
    {
        return false;
    }

    // Gift wrapping from the rightmost (then lowest) point, dropping
    // collinear points, as the library itself builds its hull.
    int i0 = 0;
    for (int i = 1; i < n; ++i)
    {
        if (kept[i].x > kept[i0].x || (kept[i].x == kept[i0].x && kept[i].y < kept[i0].y))
        {
            i0 = i;
        }
    }
    int hull[kMaxVertices];
    int m = 0;
    int ih = i0;
    for (;;)
    {
        // Rounding could keep the walk from returning to i0; this stops it before hull overflows.
        if (m >= kMaxVertices)
        {
            return false;
        }
        hull[m] = ih;
        int ie = 0;
        for (int j = 1; j < n; ++j)
        {
            if (ie == ih)
            {
                ie = j;
                continue;
            }
            const b2Vec2 r = kept[ie] - kept[hull[m]];
            const b2Vec2 v = kept[j] - kept[hull[m]];
            const float c = b2Cross(r, v);
            // A negative cross product puts j to the right of the current edge, so taking it winds
            // the hull counter-clockwise. On a tie the farther point wins, which skips those
            // between.
            if (c < 0.f || (c == 0.f && v.LengthSquared() > r.LengthSquared()))
            {
                ie = j;
            }
        }
        ++m;
        ih = ie;
        if (ie == i0)
        {
            break;
        }
    }
    if (m < 3)
    {
        return false;
    }
    b2Vec2 hullPoints[kMaxVertices];
    float area = 0.f;
    for (int i = 0; i < m; ++i)
    {
        hullPoints[i] = kept[hull[i]];
    }
    for (int i = 0; i < m; ++i)
    {
        // Triangles fanned from the first corner sum to twice the area: a unit square gives 2,
        // halved below to 1.
        area += b2Cross(hullPoints[i] - hullPoints[0], hullPoints[(i + 1) % m] - hullPoints[0]);
    }
    // The library needs a clear area to find the centroid and the mass.
    if (!(std::fabs(area) * 0.5f > 1.0e-5f))
    {
        return false;
    }
    shape.Set(hullPoints, m);
    return true;
}

bool PhysicsPolygon::IsChainValid(const std::vector<b2Vec2>& points, bool loop)
{
    const size_t n = points.size();
    if (n < (loop ? 3u : 2u))
    {
        return false;
    }
    const float minDistance = b2_linearSlop * b2_linearSlop;
    for (size_t i = 0; i < n; ++i)
    {
        if (!IsFinite(points[i]))
        {
            return false;
        }
        if (i > 0 && b2DistanceSquared(points[i - 1], points[i]) <= minDistance)
        {
            return false;
        }
    }
    return !loop || b2DistanceSquared(points[n - 1], points[0]) > minDistance;
}

void PhysicsPolygon::DropNearDuplicates(std::vector<b2Vec2>& points, bool loop)
{
    const float minDistance = b2_linearSlop * b2_linearSlop;
    size_t kept = 0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        // Measured from the last kept point, so small steps add up: with a slop of 0.005, x values
        // 0, 0.003 and 0.006 leave 0 and 0.006.
        if (kept == 0 || b2DistanceSquared(points[kept - 1], points[i]) > minDistance)
        {
            points[kept++] = points[i];
        }
    }
    points.resize(kept);
    while (loop && points.size() > 1 &&
           b2DistanceSquared(points.back(), points.front()) <= minDistance)
    {
        points.pop_back();
    }
}

float PhysicsPolygon::BoxHalfSize(float value)
{
    // The sign is dropped, so -2 gives 2; NaN and infinity fall to the minimum.
    const float h = std::isfinite(value) ? std::fabs(value) : 0.f;
    return h < 0.005f ? 0.005f : h;
}

} // namespace Qel
