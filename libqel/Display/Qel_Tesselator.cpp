/*
 * Builds the point arrays shared by the shape tesselators: rectangle strips, circle fans and
 * circle strokes. Circles start from the four axis points, and each quarter is halved recursively
 * until fDepth is reached, first on the unit circle and scaled afterwards. The public count
 * functions mirror what the recursion emits, so a change to one needs the same change in the
 * other. fDepth is shared state: it is set before the quarters are built and reset to 0 after
 * them.
 */
#include "Qel_Tesselator.hpp"

#include "Qel_MathConstants.hpp"
#include "Qel_Rect.hpp"

#include <cmath>

namespace Qel
{

namespace
{

// 2 cos(45 / 2^k degrees): the midpoint of two unit-circle points that are
// 90 / 2^k degrees apart, divided by this, lies on the circle again.
constexpr float kArcDivisors[] = {1.4142135f, 1.8477590f, 1.9615705f, 1.9903694f, 1.9975909f,
                                  1.9993976f, 1.9998494f, 1.9999623f, 1.9999906f};

constexpr Vertex2 kQuarterPoints[5] = {
    {1.f, 0.f}, {0.f, 1.f}, {-1.f, 0.f}, {0.f, -1.f}, {1.f, 0.f}};

// Level 0 halves a quarter: (1, 0) and (0, 1) add up to (1, 1), and dividing by 1.4142135 gives
// about (0.7071, 0.7071). The level must match the angle between the points, or the result leaves
// the circle.
Vertex2 ArcMidpoint(const Vertex2& p1, const Vertex2& p2, int level)
{
    float c = kArcDivisors[level];
    return Vertex2{(p1.x + p2.x) / c, (p1.y + p2.y) / c};
}

} // namespace

Tesselator::Tesselator() : fDepth(0), fInnerWidth(0.f), fOuterWidth(0.f) {}

Tesselator::~Tesselator() = default;

void Tesselator::GenerateStrokeTexture(VertexArray& out, std::int32_t numVertices)
{
    AppendStrokeTexturePairs(out, numVertices);
}

void Tesselator::SetInnerWidth(float width)
{
    // The second test lets through zero and tiny negative rounding errors. NaN fails both tests,
    // so it is refused as well.
    if (width > 0.f || std::fabs(width) < kEpsilon)
    {
        fInnerWidth = width;
    }
}

void Tesselator::SetOuterWidth(float width)
{
    if (width > 0.f || std::fabs(width) < kEpsilon)
    {
        fOuterWidth = width;
    }
}

void Tesselator::SetWidth(float width)
{
    SetInnerWidth(width * 0.5f);
    SetOuterWidth(width * 0.5f);
}

void Tesselator::AppendRect(VertexArray& out, float a, float b)
{
    out.Preallocate(4); // exactly: most rectangles keep their four corners
    // Strip order, not outline order: the points zigzag so that the first three and the last three
    // each form a triangle.
    out.Append(Vertex2{-a, -b});
    out.Append(Vertex2{-a, b});
    out.Append(Vertex2{a, -b});
    out.Append(Vertex2{a, b});
}

void Tesselator::AppendStrokeTexturePairs(VertexArray& out, std::int32_t numVertices)
{
    for (std::int32_t i = 0; i < numVertices / 2; ++i)
    {
        out.Append(Vertex2{0.5f, 1.f});
        out.Append(Vertex2{0.5f, 0.f});
    }
}

float Tesselator::BoundFactor(float f)
{
    return std::fabs(f) < kEpsilon ? 1.f : f;
}

std::int32_t Tesselator::DepthForRadius(float radius)
{
    // Radii that do not fit an int (or are not numbers) take the finest
    // depth, as negative ones do.
    if (!(radius > -2147483648.f && radius < 2147483648.f))
    {
        return 8;
    }
    // The loop finds the position of the highest set bit. Radius 100 has seven bits, so level is
    // 6, and the step for radii above 7 makes it 5. Radius 0 leaves -1, which is raised to 1. From
    // -1 down the cast sets the top bit, giving 31, which is cut to 8.
    std::uint32_t bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(radius));
    std::int32_t level = -1;
    while (bits)
    {
        ++level;
        bits >>= 1;
    }
    if (radius > 7.f)
    {
        --level;
    }
    return level < 1 ? 1 : (level > 8 ? 8 : level);
}

std::int32_t Tesselator::CircleFillCount(std::int32_t depth)
{
    // A quarter emits 4 * (2^depth - 1) vertices, and the first point and centre add 2. Depth 1
    // gives 18 and depth 2 gives 50. This is the fan without corners.
    return 16 * ((1 << depth) - 1) + 2;
}

std::int32_t Tesselator::CircleStrokeCount(std::int32_t depth, bool repeatQuarterPoints)
{
    // A quarter emits 2 * 2^depth vertices. The closing pair adds 2; with repeated quarter points
    // there are three extra pairs and two closing ones, hence 10. Depth 1 gives 18 or 26.
    return 8 * (1 << depth) + (repeatQuarterPoints ? 10 : 2);
}

// Appends what follows p1, which the caller has already emitted. Inner calls end on their own p2,
// so midpoints can appear twice in a row; CircleFillCount includes these repeats.
void Tesselator::AppendFanQuarter(VertexArray& out, const Vertex2& p1, const Vertex2& p2, int level)
{
    const Vertex2 centre{0.f, 0.f};
    Vertex2 m = ArcMidpoint(p1, p2, level);
    if (level + 1 < fDepth)
    {
        AppendFanQuarter(out, p1, m, level + 1);
        out.Append(m);
        out.Append(centre);
        AppendFanQuarter(out, m, p2, level + 1);
    }
    else
    {
        out.Append(m);
        out.Append(centre);
    }
    out.Append(p2);
    out.Append(centre);
}

// Leaves p2 out, because the next piece starts with it and the caller closes the circle.
void Tesselator::AppendOutlineQuarter(VertexArray& out, const Vertex2& p1, const Vertex2& p2,
                                      int level)
{
    Vertex2 m = ArcMidpoint(p1, p2, level);
    if (level + 1 < fDepth)
    {
        AppendOutlineQuarter(out, p1, m, level + 1);
        AppendOutlineQuarter(out, m, p2, level + 1);
    }
    else
    {
        // Doubled: the first copy becomes the inner vertex, the second the
        // outer one.
        out.Append(p1);
        out.Append(p1);
        out.Append(m);
        out.Append(m);
    }
}

void Tesselator::AppendCircleFan(VertexArray& out, float radius, bool corners, bool scale)
{
    const Vertex2 centre{0.f, 0.f};
    std::int32_t start = out.Length();
    // Taken from the radius even when scale is false, so unit-circle texture points match the fill
    // in number and order.
    fDepth = DepthForRadius(radius);
    for (int q = 0; q < 4; ++q)
    {
        if (q == 0 || corners)
        {
            out.Append(kQuarterPoints[q]);
            out.Append(centre);
        }
        AppendFanQuarter(out, kQuarterPoints[q], kQuarterPoints[q + 1], 0);
    }
    fDepth = 0;
    if (scale)
    {
        Vertex2_Scale(out.WriteAccess() + start, out.Length() - start, radius, radius);
    }
}

void Tesselator::AppendCircleStroke(VertexArray& out, float radius, bool repeatQuarterPoints)
{
    float outer = radius + fOuterWidth;
    float inner = radius - fInnerWidth;
    // A radius of 3 with an inner width of 5 would give -2 and put the inner points on the
    // opposite side of the centre. At 0 they meet in the centre.
    if (inner < 0.f)
    {
        inner = 0.f;
    }
    std::int32_t start = out.Length();
    fDepth = DepthForRadius(outer);
    for (int q = 0; q < 4; ++q)
    {
        // Ends the previous quarter on its axis point; the next quarter then starts with its own
        // copy of it.
        if (q > 0 && repeatQuarterPoints)
        {
            out.Append(kQuarterPoints[q]);
            out.Append(kQuarterPoints[q]);
        }
        AppendOutlineQuarter(out, kQuarterPoints[q], kQuarterPoints[q + 1], 0);
    }
    int closing = repeatQuarterPoints ? 2 : 1;
    for (int i = 0; i < closing; ++i)
    {
        out.Append(kQuarterPoints[0]);
        out.Append(kQuarterPoints[0]);
    }
    fDepth = 0;
    Vertex2* p = out.WriteAccess();
    // Counts from start, so earlier contents of the array stay untouched. With radius 10 and both
    // widths 2, the pair at (1, 0) becomes (8, 0) and (12, 0).
    for (std::int32_t i = start; i + 1 < out.Length(); i += 2)
    {
        p[i].x *= inner;
        p[i].y *= inner;
        p[i + 1].x *= outer;
        p[i + 1].y *= outer;
    }
}

} // namespace Qel
