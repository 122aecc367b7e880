/*
 * Splits an outline into convex pieces and offers them to Box2D as polygon fixtures.
 * CreateOutlineBodyShapes has DecomposeConcaveOutline cut the outline at its reflex corners until
 * none is left, then offsets, scales and fans each piece and calls back once for each accepted
 * polygon. ValidateOutlinePolygon is a separate check that neither of them runs. Orientation
 * matters throughout: a positive determinant is a left turn, so outlines are expected
 * counter-clockwise with y pointing up.
 */
#include "Qel_OutlineDecomposition.hpp"

#include "Qel_Log.hpp"
#include "Qel_PhysicsPolygon.hpp"

#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Qel
{

namespace
{

// In the outline's own units, since the tests run before offset and scale are applied.
constexpr float kTolerance = 0.1f;
// Limits the polygons queued but not yet examined, not the total number of pieces.
constexpr size_t kMaxWaiting = 64;
// The most corners copied to one side of a split; a side that reaches it also goes without its
// closing corner.
constexpr int kMaxWalk = 128;
// A split that hands back the polygon it was given would go on for ever;
// no sensible outline needs this many.
constexpr int kMaxSplits = 4096;
constexpr int kMaxShapePoints = PhysicsPolygon::kMaxVertices;

// Compares p with the line's height at p.x. For a (0, 0) and b (10, 5), the line is at 2 where x
// is 4, so (4, 2.05) is on it and (4, 2.2) is not.
bool OutlineIsOnLine(const Vertex2& p, const Vertex2& a, const Vertex2& b)
{
    if (std::fabs(b.x - a.x) > kTolerance)
    {
        return std::fabs((b.y - a.y) / (b.x - a.x) * (p.x - a.x) + a.y - p.y) < kTolerance;
    }
    return true; // nearly vertical: the range tests decide
}

// Accepts a and b in either order, widened by the tolerance at both ends: 5.05 lies in the range
// from 5 to 3.
bool InRange(double p, double a, double b)
{
    const double t = kTolerance;
    return (a + t >= p && p >= b - t) || (a - t <= p && p <= b + t);
}

// Works on the infinite lines; the callers limit the hit to segments or a ray. For (0, 0)-(1, 0)
// and (4, -1)-(4, 1), d is -2 and a is 4, which gives the point (4, 0). Parallel lines have d = 0,
// and nearly parallel ones can overflow, hence the finite test.
bool LineIntersection(const Vertex2& p1, const Vertex2& p2, const Vertex2& p3, const Vertex2& p4,
                      Vertex2& x)
{
    const float d = (p2.y - p1.y) * (p4.x - p3.x) - (p4.y - p3.y) * (p2.x - p1.x);
    if (d == 0.f)
    {
        return false;
    }
    const float a = ((p4.x - p3.x) * (p3.y - p1.y) - (p3.x - p1.x) * (p4.y - p3.y)) / d;
    x.x = p1.x + a * (p2.x - p1.x);
    x.y = p1.y + a * (p2.y - p1.y);
    return std::isfinite(x.x) && std::isfinite(x.y);
}

bool OutlineHitSegment(const Vertex2& p1, const Vertex2& p2, const Vertex2& p3, const Vertex2& p4,
                       Vertex2& x)
{
    return LineIntersection(p1, p2, p3, p4, x) && OutlineIsOnSegment(x, p1, p2) &&
           OutlineIsOnSegment(x, p3, p4);
}

// The ray starts at p1 and runs through p2. Asking for p2 to lie between p1 and the hit rejects
// what is met before p2, within the tolerance.
bool OutlineHitRay(const Vertex2& p1, const Vertex2& p2, const Vertex2& p3, const Vertex2& p4,
                   Vertex2& x)
{
    return LineIntersection(p1, p2, p3, p4, x) && OutlineIsOnSegment(p2, p1, x) &&
           OutlineIsOnSegment(x, p3, p4);
}

// The remainder of a negative number is not positive in C++, so n is added before the second one:
// for n = 5, -1 gives 4 and 7 gives 2. n must not be 0.
size_t Wrap(long i, size_t n)
{
    const long m = static_cast<long>(n);
    return static_cast<size_t>(((i % m) + m) % m);
}

} // namespace

float OutlineDeterminant(const Vertex2& p1, const Vertex2& p2, const Vertex2& p3)
{
    return p1.x * p2.y + p2.x * p3.y + p3.x * p1.y - p1.y * p2.x - p2.y * p3.x - p3.y * p1.x;
}

// Each axis is compared by itself, so points 0.09 apart in both x and y still match.
bool OutlinePointsMatch(const Vertex2& a, const Vertex2& b)
{
    return std::fabs(a.x - b.x) < kTolerance && std::fabs(a.y - b.y) < kTolerance;
}

bool OutlineIsOnSegment(const Vertex2& p, const Vertex2& a, const Vertex2& b)
{
    // The range tests are needed beside the line test, which accepts any p when the segment is
    // nearly vertical.
    return InRange(p.x, a.x, b.x) && InRange(p.y, a.y, b.y) && OutlineIsOnLine(p, a, b);
}

namespace
{

// Whether two edges that share no point cross: edges sorted by their left
// end, each tested against those still open over its x (sweep and prune):
// n log n for outlines whose edges do not pile up over one x.
bool EdgesCross(const OutlinePoints& v)
{
    const size_t n = v.size();
    struct Edge
    {
        float xMin, xMax, yMin, yMax;
        size_t i;
    };
    std::vector<Edge> edges(n);
    for (size_t i = 0; i < n; ++i)
    {
        const Vertex2& a = v[i];
        const Vertex2& b = v[Wrap(static_cast<long>(i) + 1, n)];
        edges[i] = {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y),
                    i};
    }
    std::sort(edges.begin(), edges.end(),
              [](const Edge& a, const Edge& b) { return a.xMin < b.xMin; });
    // Points into edges, which must not be resized or sorted again from here on.
    std::vector<const Edge*> open;
    for (const Edge& e : edges)
    {
        // Edges come by rising xMin, so one that ended before this edge starts cannot meet any
        // later edge either.
        open.erase(std::remove_if(open.begin(), open.end(),
                                  [&e](const Edge* o) { return o->xMax < e.xMin; }),
                   open.end());
        for (const Edge* o : open)
        {
            const size_t i = e.i, j = o->i;
            const bool adjacent =
                Wrap(static_cast<long>(i) + 1, n) == j || Wrap(static_cast<long>(j) + 1, n) == i;
            // Neighbours share a corner and would always count as a hit; for the others, separate
            // y ranges rule out a crossing cheaply.
            if (adjacent || o->yMax < e.yMin || e.yMax < o->yMin)
            {
                continue;
            }
            const size_t i1 = Wrap(static_cast<long>(i) + 1, n);
            const size_t j1 = Wrap(static_cast<long>(j) + 1, n);
            Vertex2 x;
            // Tried both ways round, as the point is computed along the first segment and rounding
            // can differ.
            if (OutlineHitSegment(v[i], v[i1], v[j], v[j1], x) ||
                OutlineHitSegment(v[j], v[j1], v[i], v[i1], x))
            {
                return true;
            }
        }
        // Added after its own tests, so each pair is looked at once.
        open.push_back(&e);
    }
    return false;
}

// Whether each edge has a point strictly on its left. The point furthest to
// an edge's left is a corner of the convex hull; edges taken in the order
// of their direction find theirs by one turn around the hull.
bool EveryEdgeHasLeft(const OutlinePoints& v)
{
    const size_t n = v.size();
    // The hull, counter-clockwise (monotone chain), no collinear points.
    std::vector<Vertex2> points(v);
    std::sort(points.begin(), points.end(),
              [](const Vertex2& a, const Vertex2& b)
              { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    const auto cross = [](const Vertex2& o, const Vertex2& a, const Vertex2& b)
    { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
    // Room for both passes, lower chain then upper, before the repeated point is dropped.
    std::vector<Vertex2> hull(2 * n);
    size_t k = 0;
    for (size_t i = 0; i < n; ++i)
    {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], points[i]) <= 0.f)
        {
            --k;
        }
        hull[k++] = points[i];
    }
    // The condition lowers i before the body runs, so for n = 4 the body sees 2, 1, 0. The bound t
    // stops this pass from popping the finished lower chain.
    for (size_t i = n - 1, t = k + 1; i-- > 0;)
    {
        while (k >= t && cross(hull[k - 2], hull[k - 1], points[i]) <= 0.f)
        {
            --k;
        }
        hull[k++] = points[i];
    }
    // The upper chain ends on the starting point again: a square leaves k at 5 and h at 4.
    const size_t h = k > 1 ? k - 1 : k;
    if (h < 3)
    {
        return false; // every point on one line: nothing is left of anything
    }
    hull.resize(h);

    // Each edge's left normal, by angle.
    struct Query
    {
        float angle;
        Vertex2 normal;
        size_t i;
    };
    std::vector<Query> queries;
    queries.reserve(n);
    for (size_t i = 0; i < n; ++i)
    {
        const Vertex2& a = v[i];
        const Vertex2& b = v[Wrap(static_cast<long>(i) + 1, n)];
        // The edge turned a quarter counter-clockwise: (0, 0) to (2, 0) gives (0, 2), pointing to
        // its left.
        const Vertex2 normal = {a.y - b.y, b.x - a.x};
        if (normal.x == 0.f && normal.y == 0.f)
        {
            return false; // a point twice in a row: its edge has no left
        }
        queries.push_back({std::atan2(normal.y, normal.x), normal, i});
    }
    std::sort(queries.begin(), queries.end(),
              [](const Query& a, const Query& b) { return a.angle < b.angle; });
    const auto dot = [](const Vertex2& a, const Vertex2& b) { return a.x * b.x + a.y * b.y; };
    // The corner furthest along the first normal; later normals turn
    // counter-clockwise, and so does their corner.
    size_t at = 0;
    // The first normal has no earlier corner to start from, so the whole hull is searched once.
    for (size_t c = 1; c < h; ++c)
    {
        if (dot(queries[0].normal, hull[c]) > dot(queries[0].normal, hull[at]))
        {
            at = c;
        }
    }
    for (const Query& q : queries)
    {
        // Moves on only while the next corner is strictly further; the bound of h steps guarantees
        // an end.
        for (size_t steps = 0; steps < h; ++steps)
        {
            const size_t next = (at + 1) % h;
            if (dot(q.normal, hull[next]) <= dot(q.normal, hull[at]))
            {
                break;
            }
            at = next;
        }
        const Vertex2& a = v[q.i];
        const Vertex2& b = v[Wrap(static_cast<long>(q.i) + 1, n)];
        const Vertex2& p = hull[at];
        // Furthest at the edge's own end: nothing lies to its left (the
        // determinant of an end with its edge is 0 but for rounding).
        const bool end = (p.x == a.x && p.y == a.y) || (p.x == b.x && p.y == b.y);
        if (end || !(OutlineDeterminant(a, b, p) > 0.f))
        {
            return false;
        }
    }
    return true;
}

} // namespace

// Returns 0 for a usable outline, otherwise the sum of 1 (edges cross) and 2 (too few points, or
// an edge with nothing on its left). A clockwise triangle gives 2.
int ValidateOutlinePolygon(const OutlinePoints& v)
{
    if (v.size() < 3)
    {
        return 2;
    }
    int result = 0;
    if (EdgesCross(v))
    {
        result |= 1;
    }
    if (!EveryEdgeHasLeft(v))
    {
        result |= 2;
    }
    return result;
}

// Appends to pieces without clearing it. When a limit stops the loop, pieces already found stay
// and polygons still waiting are left out.
void DecomposeConcaveOutline(const OutlinePoints& outline, std::vector<OutlinePoints>& pieces)
{
    std::vector<OutlinePoints> queue;
    size_t head = 0;
    queue.push_back(outline);
    int splits = 0;
    while (head < queue.size())
    {
        if (queue.size() - head > kMaxWaiting || splits > kMaxSplits)
        {
            Qel_LogPrintf("WARNING: The generation of the physics body for this outline had to be "
                          "cut short. Please provide a simpler input.\n");
            break;
        }
        // Moved into a local because the pushes at the end of the loop may reallocate the queue.
        const OutlinePoints v = std::move(queue[head]);
        ++head;
        const size_t n = v.size();
        size_t reflex = n;
        // Polygons of fewer than three points skip the search and are passed on as they are.
        for (size_t i = 0; i < n && n >= 3; ++i)
        {
            if (OutlineDeterminant(v[i], v[Wrap(static_cast<long>(i) + 1, n)],
                                   v[Wrap(static_cast<long>(i) + 2, n)]) < 0.f)
            {
                reflex = i;
                break;
            }
        }
        if (reflex == n)
        {
            pieces.push_back(v);
            continue;
        }

        // The reflex corner is p2, not p1. The edge from p1 is extended through p2 to the nearest
        // edge, j1 to j2. In the L shape (0,0) (4,0) (4,2) (2,2) (2,4) (0,4), p1 is (4,2), p2 is
        // (2,2) and the hit is (0,2).
        const size_t i1 = reflex;
        const size_t i2 = Wrap(static_cast<long>(i1) + 1, n);
        const Vertex2 p1 = v[i1];
        const Vertex2 p2 = v[i2];
        bool found = false;
        Vertex2 hit = {0.f, 0.f};
        size_t j1 = 0, j2 = 0;
        long best = 2147483647L;
        for (size_t j = 0; j < n; ++j)
        {
            const size_t jn = Wrap(static_cast<long>(j) + 1, n);
            // The ray's own edge and the edge leaving p2 would meet the ray at p2 itself.
            if (j == i1 || j == i2)
            {
                continue;
            }
            Vertex2 x;
            if (OutlineHitRay(p1, p2, v[j], v[jn], x))
            {
                const float dx = p2.x - x.x, dy = p2.y - x.y;
                const float d = dx * dx + dy * dy;
                if (d < static_cast<float>(best))
                {
                    best = static_cast<long>(d);
                    hit = x;
                    j1 = j;
                    j2 = jn;
                    found = true;
                }
            }
        }
        if (!found)
        {
            // Nothing beyond the reflex point (possible through the
            // tolerances): the polygon is taken whole.
            pieces.push_back(v);
            continue;
        }
        ++splits;

        OutlinePoints first;
        // A hit on the corner j2 is left out, as the walk below supplies that corner.
        if (!OutlinePointsMatch(hit, v[j2]))
        {
            first.push_back(hit);
        }
        if (i1 != j2)
        {
            long h = -1;
            long k = static_cast<long>(i1);
            int walked = 0;
            bool cut = false;
            // Walks backwards from p1 to j2. p2 is not copied, since it lies on the cut between p1
            // and the hit. The L shape gives (0,2) (4,2) (4,0) (0,0).
            while (static_cast<size_t>(k) != j2)
            {
                if (walked >= kMaxWalk)
                {
                    cut = true;
                    break;
                }
                first.push_back(v[static_cast<size_t>(k)]);
                h = k;
                ++walked;
                k = static_cast<long>(Wrap(k - 1, n));
            }
            // h is the last corner copied; j2 is dropped when it lies on the line from there to p1
            // and so adds no corner.
            if (!cut && h >= 0 && static_cast<size_t>(h) < n &&
                !OutlineIsOnSegment(v[j2], v[static_cast<size_t>(h)], p1))
            {
                first.push_back(v[j2]);
            }
        }
        // Restores the counter-clockwise order that the reflex test relies on.
        std::reverse(first.begin(), first.end());

        OutlinePoints second;
        if (!OutlinePointsMatch(hit, v[j1]))
        {
            second.push_back(hit);
        }
        // The other side runs forwards from p2 to j1 and needs no reversal: (0,2) (2,2) (2,4)
        // (0,4) in the L shape.
        if (i2 != j1)
        {
            long h = -1;
            long k = static_cast<long>(i2);
            int walked = 0;
            bool cut = false;
            while (static_cast<size_t>(k) != j1)
            {
                if (walked >= kMaxWalk)
                {
                    cut = true;
                    break;
                }
                second.push_back(v[static_cast<size_t>(k)]);
                h = k;
                ++walked;
                k = static_cast<long>(Wrap(k + 1, n));
            }
            if (!cut && h >= 0 && static_cast<size_t>(h) < n &&
                !OutlineIsOnSegment(v[j1], v[static_cast<size_t>(h)], p2))
            {
                second.push_back(v[j1]);
            }
        }
        // Both halves are queued again, because either may have further reflex corners.
        queue.push_back(std::move(first));
        queue.push_back(std::move(second));
    }
}

bool CreateOutlineBodyShapes(void* context, b2FixtureDef& fixture, const Vertex2& offset,
                             const Vertex2& scale, const OutlinePoints& outline,
                             OutlineShapeCallback callback)
{
    b2PolygonShape shape;
    shape.m_radius = b2_polygonRadius;
    // The fixture borrows this one local shape, refilled for each polygon, so the callback must
    // use or copy it before returning.
    fixture.shape = &shape;
    std::vector<OutlinePoints> pieces;
    DecomposeConcaveOutline(outline, pieces);

    bool made = false;
    b2Vec2 points[kMaxShapePoints];
    for (const OutlinePoints& piece : pieces)
    {
        const size_t n = piece.size();
        if (n < 3)
        {
            continue;
        }
        // A convex fragment of more than 8 points becomes a fan of polygons
        // around its first point, each of at most 8.
        size_t start = 1;
        while (start + 1 < n)
        {
            // With 12 points, the first polygon takes points 0 and 1 to 7, the second 0 and 7 to
            // 11.
            const size_t end = std::min(n, start + kMaxShapePoints - 1);
            int count = 0;
            const auto take = [&](const Vertex2& p)
            { points[count++].Set((p.x + offset.x) * scale.x, (p.y + offset.y) * scale.y); };
            take(piece[0]);
            for (size_t i = start; i < end; ++i)
            {
                take(piece[i]);
            }
            // A polygon that is refused is skipped without stopping the rest; the result is true
            // if at least one was accepted.
            if (PhysicsPolygon::Set(shape, points, count))
            {
                callback(context, fixture);
                made = true;
            }
            // The last point is used again, so neighbouring polygons share the diagonal to point 0
            // and leave no gap.
            start = end - 1;
        }
    }
    // The shape ends with this function, so the caller's fixture must not keep its address.
    fixture.shape = nullptr;
    return made;
}

} // namespace Qel
