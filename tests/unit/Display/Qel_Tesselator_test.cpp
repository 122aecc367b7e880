/*
 * Checks the vertices that the Qel tesselators produce for circles, rectangles, rounded
 * rectangles, lines and polygons. The tests set up a shape and its stroke widths, let a Generate
 * method write into a VertexArray, then compare the length and chosen vertices with values worked
 * out by hand. Shapes are centred on the origin, except lines, which stay where their points are.
 * Strokes are strips of pairs, the inner vertex at the even index and the outer one at the odd
 * index, and a closed stroke ends by repeating its first pair.
 */
#include "Qel_Allocator.hpp"
#include "Qel_Rect.hpp"
#include "Qel_TesselatorCircle.hpp"
#include "Qel_TesselatorLine.hpp"
#include "Qel_TesselatorPolygon.hpp"
#include "Qel_TesselatorRect.hpp"
#include "Qel_TesselatorRoundedRect.hpp"
#include "Qel_Transform.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace
{

using Qel::Vertex2;
using Qel::VertexArray;

// NaN fails here too, as no comparison with it holds. A tolerance of 0 asks for equality.
void ExpectPoint(const Vertex2& p, float x, float y, float tolerance = 1e-4f)
{
    EXPECT_NEAR(x, p.x, tolerance);
    EXPECT_NEAR(y, p.y, tolerance);
}

// An empty array passes, so callers have to check the length as well.
bool AllFinite(const VertexArray& a)
{
    for (std::int32_t i = 0; i < a.Length(); ++i)
    {
        if (!std::isfinite(a[i].x) || !std::isfinite(a[i].y))
        {
            return false;
        }
    }
    return true;
}

// Lets a test write its points as a braced list and pass them wherever a VertexArray is taken.
struct Points : VertexArray
{
    Points(std::initializer_list<Vertex2> points) : VertexArray(Qel_AllocatorSystem())
    {
        for (const Vertex2& p : points)
        {
            Append(p);
        }
    }
};

// Triangles as sorted point triples, sorted, so that two triangulations can
// be compared whatever their order.
std::vector<std::array<std::pair<float, float>, 3>> TriangleSet(const VertexArray& t)
{
    // Sorting the corners drops the winding, so the same triangle wound either way compares equal.
    // Duplicates are kept, so a triangle emitted twice still makes a difference. One or two
    // leftover vertices at the end are ignored.
    std::vector<std::array<std::pair<float, float>, 3>> out;
    for (std::int32_t i = 0; i + 2 < t.Length(); i += 3)
    {
        std::array<std::pair<float, float>, 3> tri = {std::make_pair(t[i].x, t[i].y),
                                                      std::make_pair(t[i + 1].x, t[i + 1].y),
                                                      std::make_pair(t[i + 2].x, t[i + 2].y)};
        std::sort(tri.begin(), tri.end());
        out.push_back(tri);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Adds half the absolute cross product of two edges per triangle. Taking absolute values keeps
// opposite windings from cancelling, so an overlap makes the sum too large instead of hiding.
float TriangleArea(const VertexArray& t)
{
    float sum = 0.f;
    for (std::int32_t i = 0; i + 2 < t.Length(); i += 3)
    {
        sum += std::fabs((t[i + 1].x - t[i].x) * (t[i + 2].y - t[i].y) -
                         (t[i + 1].y - t[i].y) * (t[i + 2].x - t[i].x)) *
               0.5f;
    }
    return sum;
}

TEST(Tesselator, DepthFollowsTheRadius)
{
    struct Case
    {
        float radius;
        int depth;
        int fillCount;
    };
    // The depth does not simply grow with the radius: 7 gives 2, but 7.5 gives 1 again. The fill
    // counts fit 16 * 2^depth - 14, for example 16 * 4 - 14 = 50 at depth 2. A negative or NaN
    // radius gets the same depth as 1000.
    const Case cases[] = {{3.f, 1, 18},      {5.f, 2, 50},    {7.f, 2, 50},   {7.5f, 1, 18},
                          {10.f, 2, 50},     {16.f, 3, 114},  {31.f, 3, 114}, {64.f, 5, 498},
                          {1000.f, 8, 4082}, {-1.f, 8, 4082}, {NAN, 8, 4082}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.radius);
        EXPECT_EQ(c.depth, Qel::Tesselator::DepthForRadius(c.radius));
        Qel::TesselatorCircle circle(c.radius);
        EXPECT_EQ(c.fillCount, circle.GetFillVertexCount());
        // Negative and NaN radii are checked by depth and count alone, without generating points.
        if (std::isfinite(c.radius) && c.radius > 0.f)
        {
            VertexArray fill(Qel_AllocatorSystem());
            circle.GenerateFill(fill);
            EXPECT_EQ(c.fillCount, fill.Length());
        }
    }
}

TEST(Tesselator, CircleFillIsAFanOnTheRim)
{
    Qel::TesselatorCircle circle(20.f);
    VertexArray fill(Qel_AllocatorSystem());
    circle.GenerateFill(fill);
    ASSERT_EQ(circle.GetFillVertexCount(), fill.Length());
    ExpectPoint(fill[0], 20.f, 0.f);
    for (std::int32_t i = 1; i < fill.Length(); i += 2)
    {
        ExpectPoint(fill[i], 0.f, 0.f); // every rim point is followed by the centre
        EXPECT_NEAR(20.f, std::hypot(fill[i - 1].x, fill[i - 1].y), 1e-3f);
    }
    // The quarters run counter-clockwise: (1, 0), (0, 1), (-1, 0), (0, -1).
    ExpectPoint(fill[fill.Length() - 2], 20.f, 0.f);
    Qel::Rect bounds;
    circle.GetSelfBounds(bounds);
    EXPECT_EQ(-20.f, bounds.xMin);
    EXPECT_EQ(20.f, bounds.yMax);
}

TEST(Tesselator, CircleStrokeCountMatchesWhatIsGenerated)
{
    // The outer edge (radius 16) needs depth 3 where the radius alone (15)
    // gives depth 2: the count follows the outer edge, 66 vertices.
    Qel::TesselatorCircle circle(15.f);
    // The stroke runs from radius 15 - 2 = 13 to 15 + 1 = 16. At depth 3 the ring has 32 steps,
    // and the repeated pair makes it 33 * 2 = 66 vertices.
    circle.SetOuterWidth(1.f);
    circle.SetInnerWidth(2.f);
    VertexArray stroke(Qel_AllocatorSystem());
    circle.GenerateStroke(stroke);
    EXPECT_EQ(66, stroke.Length());
    EXPECT_EQ(66, circle.GetStrokeVertexCount());
    for (std::int32_t i = 0; i + 1 < stroke.Length(); i += 2)
    {
        EXPECT_NEAR(13.f, std::hypot(stroke[i].x, stroke[i].y), 1e-3f);
        EXPECT_NEAR(16.f, std::hypot(stroke[i + 1].x, stroke[i + 1].y), 1e-3f);
    }
    // Closed: the last pair repeats the first.
    ExpectPoint(stroke[64], stroke[0].x, stroke[0].y);
    ExpectPoint(stroke[65], stroke[1].x, stroke[1].y);

    // An inner width beyond the radius stops at the centre.
    Qel::TesselatorCircle small(3.f);
    small.SetInnerWidth(10.f);
    VertexArray s2(Qel_AllocatorSystem());
    small.GenerateStroke(s2);
    // 3 - 10 would be a radius of -7 and put the inner edge on the far side of the centre, so it
    // is held at 0.
    ExpectPoint(s2[0], 0.f, 0.f);
}

TEST(Tesselator, CircleFillTexture)
{
    Qel::Transform identity;
    Qel::TesselatorCircle circle(5.f);
    VertexArray uv(Qel_AllocatorSystem());
    circle.GenerateFillTexture(uv, identity);
    ASSERT_EQ(circle.GetFillVertexCount(), uv.Length());
    // The rim point at angle 0 goes from (1, 0) on the unit circle to u = 1 * 0.5 + 0.5 = 1 and v
    // = 0 * 0.5 + 0.5.
    ExpectPoint(uv[0], 1.f, 0.5f);
    ExpectPoint(uv[1], 0.5f, 0.5f);

    // Texture bounds shrink the coordinates towards the image's corner; a
    // zero factor counts as 1.
    circle.SetTextureBounds(0.5f, 0.f);
    // Emptied so that index 0 belongs to the next call and not to the coordinates generated above.
    uv.Empty();
    circle.GenerateFillTexture(uv, identity);
    // The factor halves the rim's distance of 0.5 from u = 0.5, which gives 0.75.
    ExpectPoint(uv[0], 0.75f, 0.5f);

    // A texture transform scales about the centre: rim (1, 0) with xScale 2
    // lands at u = 1.5.
    circle.ClearTextureBounds();
    Qel::Transform scaled;
    scaled.Scale(2.f, 1.f, true);
    uv.Empty();
    circle.GenerateFillTexture(uv, scaled);
    ExpectPoint(uv[0], 1.5f, 0.5f);
}

TEST(Tesselator, WidthsRefuseNegativeValues)
{
    Qel::TesselatorCircle circle(5.f);
    circle.SetInnerWidth(2.f);
    // Refused, so the 2 stays in place. A negative value within float noise of zero, such as the
    // -1e-8 below, is stored as it is.
    circle.SetInnerWidth(-0.5f);
    EXPECT_EQ(2.f, circle.GetInnerWidth());
    circle.SetInnerWidth(-1e-8f);
    EXPECT_EQ(-1e-8f, circle.GetInnerWidth());
    // A total width is split evenly, half inside the edge and half outside.
    circle.SetWidth(6.f);
    EXPECT_EQ(3.f, circle.GetInnerWidth());
    EXPECT_EQ(3.f, circle.GetOuterWidth());

    VertexArray tex(Qel_AllocatorSystem());
    // An odd count is cut down to whole pairs, so 7 gives 6. v runs across the stroke: 1 at the
    // first vertex of the first pair, 0 at the second vertex of the last.
    circle.GenerateStrokeTexture(tex, 7);
    ASSERT_EQ(6, tex.Length());
    ExpectPoint(tex[0], 0.5f, 1.f);
    ExpectPoint(tex[5], 0.5f, 0.f);
}

TEST(Tesselator, RoundedRectangle)
{
    // A radius beyond half the smaller side is clamped to it (20), for the
    // fill and the stroke alike.
    Qel::TesselatorRoundedRect big(40.f, 60.f, 100.f);
    VertexArray fill(Qel_AllocatorSystem());
    big.GenerateFill(fill);
    EXPECT_EQ(big.GetFillVertexCount(), fill.Length());
    // Half the smaller side, 40 / 2 = 20, takes the place of the radius of 100, and depth 3 gives
    // 16 * 2^3 - 2 = 126.
    EXPECT_EQ(16 * 8 - 2, fill.Length()); // depth 3 from radius 20
    Qel::Rect extent;
    for (std::int32_t i = 0; i < fill.Length(); ++i)
    {
        extent.Union(fill[i]);
    }
    EXPECT_NEAR(-20.f, extent.xMin, 1e-4f);
    EXPECT_NEAR(30.f, extent.yMax, 1e-4f);

    big.SetOuterWidth(2.f);
    big.SetInnerWidth(1.f);
    VertexArray stroke(Qel_AllocatorSystem());
    big.GenerateStroke(stroke);
    EXPECT_EQ(big.GetStrokeVertexCount(), stroke.Length());
    Qel::Rect outer;
    // Starts at 1 and steps by 2 to visit the outer vertices alone. They reach 2 beyond the sides
    // at -20 and 30, hence -22 and 32.
    for (std::int32_t i = 1; i < stroke.Length(); i += 2)
    {
        outer.Union(stroke[i]);
    }
    EXPECT_NEAR(-22.f, outer.xMin, 1e-3f);
    EXPECT_NEAR(32.f, outer.yMax, 1e-3f);
    ExpectPoint(stroke[stroke.Length() - 2], stroke[0].x, stroke[0].y);
    ExpectPoint(stroke[stroke.Length() - 1], stroke[1].x, stroke[1].y);

    // No radius: the plain strip.
    for (float radius : {0.f, -4.f})
    {
        Qel::TesselatorRoundedRect square(10.f, 10.f, radius);
        VertexArray f(Qel_AllocatorSystem());
        square.GenerateFill(f);
        ASSERT_EQ(4, f.Length());
        EXPECT_EQ(4, square.GetFillVertexCount());
        // With no arcs to build, a strip of four vertices is enough, from the top-left corner to
        // the bottom-right one.
        ExpectPoint(f[0], -5.f, -5.f);
        ExpectPoint(f[3], 5.f, 5.f);
    }

    // Texture coordinates of the corners' outermost points span 0..1.
    Qel::Transform identity;
    Qel::TesselatorRoundedRect r(40.f, 20.f, 5.f);
    VertexArray uv(Qel_AllocatorSystem());
    r.GenerateFillTexture(uv, identity);
    EXPECT_EQ(r.GetFillVertexCount(), uv.Length());
    Qel::Rect uvExtent;
    for (std::int32_t i = 0; i < uv.Length(); ++i)
    {
        uvExtent.Union(uv[i]);
    }
    EXPECT_NEAR(0.f, uvExtent.xMin, 1e-5f);
    EXPECT_NEAR(1.f, uvExtent.yMax, 1e-5f);
}

TEST(Tesselator, RectangleFillStrokeAndBounds)
{
    Qel::TesselatorRect rect(100.f, 50.f);
    VertexArray fill(Qel_AllocatorSystem());
    rect.GenerateFill(fill);
    ASSERT_EQ(4, fill.Length());
    // The strip order is top-left, bottom-left, top-right, bottom-right, with y growing downwards.
    // Corner offsets are numbered round the outline instead: 1 top-left, 2 bottom-left, 3
    // bottom-right, 4 top-right. Vertex 3 of the fill is therefore corner 3, but vertex 2 is
    // corner 4.
    ExpectPoint(fill[0], -50.f, -25.f);
    ExpectPoint(fill[1], -50.f, 25.f);
    ExpectPoint(fill[2], 50.f, -25.f);
    ExpectPoint(fill[3], 50.f, 25.f);

    rect.SetInnerWidth(1.f);
    rect.SetOuterWidth(2.f);
    VertexArray stroke(Qel_AllocatorSystem());
    rect.GenerateStroke(stroke);
    // Four corner pairs and the first one again. Inner corners move in by 1, -50 + 1 = -49, and
    // outer ones move out by 2, -50 - 2 = -52. The third pair, indices 4 and 5, is the
    // bottom-right corner.
    ASSERT_EQ(10, stroke.Length());
    ExpectPoint(stroke[0], -49.f, -24.f);
    ExpectPoint(stroke[1], -52.f, -27.f);
    ExpectPoint(stroke[5], 52.f, 27.f);
    ExpectPoint(stroke[8], -49.f, -24.f);

    // A negative width is ignored and leaves the old one, while the height beside it is taken and
    // the call returns true.
    EXPECT_TRUE(rect.SetSelfBounds(-3.f, 20.f));
    EXPECT_EQ(100.f, rect.GetWidth());
    EXPECT_EQ(20.f, rect.GetHeight());

    // Bottom-right corner moved right: the bounds follow, the anchor
    // bounds do not.
    rect.SetCornerOffset(Qel::TesselatorRect::kX3, 10.f);
    Qel::Rect bounds;
    rect.GetSelfBounds(bounds);
    EXPECT_EQ(60.f, bounds.xMax);
    EXPECT_EQ(-50.f, bounds.xMin);
    rect.GetSelfBoundsForAnchor(bounds);
    EXPECT_EQ(50.f, bounds.xMax);
    fill.Empty();
    rect.GenerateFill(fill);
    // x is 50 plus the offset of 10, and y is half the new height of 20.
    ExpectPoint(fill[3], 60.f, 10.f);

    // A corner offset stroke is a closed line around the quad.
    stroke.Empty();
    rect.GenerateStroke(stroke);
    // Joins of a general line can take more than one pair at a corner, so the test sets a lower
    // bound and no exact count.
    EXPECT_GE(stroke.Length(), 10);
    EXPECT_TRUE(AllFinite(stroke));

    // Below float noise an offset is kept but does not count.
    Qel::TesselatorRect tiny(10.f, 10.f);
    tiny.SetCornerOffset(Qel::TesselatorRect::kX1, 1e-8f);
    EXPECT_EQ(1e-8f, tiny.GetCornerOffset(Qel::TesselatorRect::kX1));
    EXPECT_FALSE(tiny.HasOffsets());
    tiny.SetCornerOffset(Qel::TesselatorRect::kY2, 3.f);
    // Bit 3 alone is set, so the noise still held in kX1 has no bit in the mask.
    EXPECT_EQ(0x08, tiny.GetOffsetMask());
    tiny.SetCornerOffset(Qel::TesselatorRect::kY2, 0.f);
    EXPECT_FALSE(tiny.HasOffsets());
}

TEST(Tesselator, RectangleTextureAndPerspective)
{
    Qel::Transform identity;
    Qel::TesselatorRect rect(10.f, 10.f);
    VertexArray uv(Qel_AllocatorSystem());
    rect.GenerateFillTexture(uv, identity);
    ASSERT_EQ(4, uv.Length());
    ExpectPoint(uv[1], 0.f, 1.f);
    ExpectPoint(uv[2], 1.f, 0.f);
    // Without corner offsets there is no distortion to correct, and q is 1.
    EXPECT_EQ(1.f, rect.GetCornerQ()[0]);

    // Texture bounds scale about the centre.
    rect.SetTextureBounds(0.5f, 1.f);
    uv.Empty();
    rect.GenerateFillTexture(uv, identity);
    // (0 - 0.5) * 0.5 + 0.5 = 0.25, and u = 1 gives 0.75 in the same way. The factor of 1 leaves v
    // as it was.
    ExpectPoint(uv[0], 0.25f, 0.f);
    ExpectPoint(uv[3], 0.75f, 1.f);

    // A parallelogram: its diagonals halve each other, so every q is 2.
    Qel::TesselatorRect slanted(10.f, 10.f);
    // Moving each corner by the same 5 shifts the square without bending it. The offsets still
    // count, so q comes from the diagonals, (d + d) / d = 2 for equal halves, and is not the 1 of
    // a rectangle without offsets.
    for (auto corner : {Qel::TesselatorRect::kX1, Qel::TesselatorRect::kX2,
                        Qel::TesselatorRect::kX3, Qel::TesselatorRect::kX4})
    {
        slanted.SetCornerOffset(corner, 5.f);
    }
    uv.Empty();
    slanted.GenerateFillTexture(uv, identity);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(2.f, slanted.GetCornerQ()[i], 1e-5f);
    }

    // A trapezoid: the short side's corners weigh less than the long side's.
    Qel::TesselatorRect trapezoid(10.f, 10.f);
    trapezoid.SetCornerOffset(Qel::TesselatorRect::kX1, 2.5f);
    trapezoid.SetCornerOffset(Qel::TesselatorRect::kX4, -2.5f);
    uv.Empty();
    trapezoid.GenerateFillTexture(uv, identity);
    // The top side is 5 wide and the bottom 10, so the diagonals cross a third of the way down. A
    // corner's q is the whole diagonal divided by the part beyond the crossing: 1 / (2/3) = 1.5 at
    // the top and 1 / (1/3) = 3 at the bottom. The values are in strip order, which is why 0
    // matches 2 and 1 matches 3.
    const float* q = trapezoid.GetCornerQ();
    EXPECT_NEAR(1.5f, q[0], 1e-5f); // top-left (short side)
    EXPECT_NEAR(3.f, q[1], 1e-5f);  // bottom-left (long side)
    EXPECT_NEAR(q[0], q[2], 1e-5f);
    EXPECT_NEAR(q[1], q[3], 1e-5f);

    // A quad folded onto a line has no perspective.
    Qel::TesselatorRect folded(10.f, 10.f);
    // Raising the bottom corners by the full height puts the four corners at y = -5. Both
    // diagonals then lie on one line and have no single crossing to divide by, so q falls back to
    // 1.
    folded.SetCornerOffset(Qel::TesselatorRect::kY2, -10.f);
    folded.SetCornerOffset(Qel::TesselatorRect::kY3, -10.f);
    uv.Empty();
    folded.GenerateFillTexture(uv, identity);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(1.f, folded.GetCornerQ()[i]);
    }
}

// An open line and the number of stroke vertices it has to give. Vertices come in pairs, so the
// counts are even.
struct JoinCase
{
    const char* name;
    std::vector<Vertex2> points;
    int expectedCount;
};

TEST(Tesselator, LineJoins)
{
    const float h = std::cos(3.14159265f / 4.f);
    // A pair at each end makes 4; a joint adds one pair for a miter and two for a bevel or square
    // join, giving 6 or 8. The 160 degree point lies 20 * (cos 160, sin 160) = (-18.7939, 6.8404)
    // from the corner. In the short-segment row a miter would put its outer vertex at (8, 2), past
    // the segment's end at y = 0.5, so square pairs take its place.
    const JoinCase cases[] = {
        {"two points: a pair at each end", {{0, 0}, {10, 0}}, 4},
        {"collinear middle point adds nothing", {{0, 0}, {10, 0}, {20, 0}}, 4},
        {"right angle: one miter pair", {{0, 0}, {10, 0}, {10, 10}}, 6},
        {"u-turn: two square pairs", {{0, 0}, {10, 0}, {0, 0.1f}}, 8},
        {"160 degrees: bevel", {{0, 0}, {10, 0}, {10 - 18.7939f, 6.8404f}}, 8},
        {"short next segment: square pairs", {{0, 0}, {10, 0}, {10, 0.5f}}, 8},
        {"repeated points are skipped", {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 10}}, 6},
        {"one point", {{3, 3}}, 0},
        {"all points equal", {{3, 3}, {3, 3}}, 0},
    };
    for (const JoinCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        VertexArray points(Qel_AllocatorSystem());
        for (const Vertex2& p : c.points)
        {
            points.Append(p);
        }
        Qel::TesselatorLine line(points, false);
        line.SetInnerWidth(1.f);
        line.SetOuterWidth(2.f);
        VertexArray out(Qel_AllocatorSystem());
        line.GenerateStroke(out);
        EXPECT_EQ(c.expectedCount, out.Length());
        // A repeated point gives a segment of length 0; normalising that without a check would
        // show up here as NaN.
        EXPECT_TRUE(AllFinite(out));
    }

    // The miter of a right angle lies on the bisector at width / cos 45.
    Points points({{0, 0}, {10, 0}, {10, 10}});
    Qel::TesselatorLine line(points, false);
    line.SetInnerWidth(1.f);
    line.SetOuterWidth(2.f);
    VertexArray out(Qel_AllocatorSystem());
    line.GenerateStroke(out);
    ASSERT_EQ(6, out.Length());
    // Start pair: normal (0, -1) for direction (1, 0).
    ExpectPoint(out[0], 0.f, -1.f);
    // The outer vertex lies on the opposite side of the line from the inner one, at the outer
    // width of 2.
    ExpectPoint(out[1], 0.f, 2.f);
    // The joint lies on the offset lines of both segments: y = -1 and x = 11 on the inner side, y
    // = 2 and x = 8 on the outer side.
    ExpectPoint(out[2], 11.f, -1.f);
    ExpectPoint(out[3], 8.f, 2.f);
    EXPECT_NEAR(1.f / h, std::hypot(out[2].x - 10.f, out[2].y), 1e-4f);
    ExpectPoint(out[4], 11.f, 10.f);
    ExpectPoint(out[5], 8.f, 10.f);

    // A 160 degree turn to the left bevels the outer side: the inner
    // offsets of both segments around one shared outer vertex.
    Points sharp({{0, 0}, {10, 0}, {10 - 18.7939f, 6.8404f}});
    Qel::TesselatorLine bevel(sharp, false);
    bevel.SetInnerWidth(1.f);
    bevel.SetOuterWidth(2.f);
    out.Empty();
    bevel.GenerateStroke(out);
    ASSERT_EQ(8, out.Length());
    ExpectPoint(out[2], 10.f, -1.f);
    // The second direction is (-0.93969, 0.34202). Its normal (y, -x) is (0.34202, 0.93969), added
    // to the corner at the inner width of 1.
    ExpectPoint(out[4], 10.f + 0.34202f, 0.93969f);
    // The shared vertex is written twice, once per segment. The tolerance of 0 asks for identical
    // copies, so that the strip has no gap on that side.
    ExpectPoint(out[3], out[5].x, out[5].y, 0.f);
}

TEST(Tesselator, ClosedOutline)
{
    Points square({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    Qel::TesselatorLine line(square, true);
    line.SetWidth(2.f);
    VertexArray out(Qel_AllocatorSystem());
    line.GenerateStroke(out);
    // Four miter pairs and the first one again to close the strip.
    ASSERT_EQ(10, out.Length());
    EXPECT_EQ(10, line.GetStrokeVertexCount());
    ExpectPoint(out[8], out[0].x, out[0].y);
    ExpectPoint(out[9], out[1].x, out[1].y);

    // A closing run that goes straight on repeats the first pair to close.
    Points straight({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}});
    Qel::TesselatorLine line2(straight, true);
    line2.SetWidth(2.f);
    out.Empty();
    line2.GenerateStroke(out);
    // The point (0, 5) lies on the straight side from (0, 10) to (0, 0) and adds no pair, so the
    // count is that of the plain square.
    ASSERT_EQ(10, out.Length());
    ExpectPoint(out[8], out[0].x, out[0].y);

    // Too few points, or an outline repeating its first point at the end.
    Points two({{0, 0}, {10, 0}});
    out.Empty();
    Qel::TesselatorLine(two, true).GenerateStroke(out);
    EXPECT_EQ(0, out.Length());
    // The last point equals the first, so the closing segment has no length. It is skipped, and
    // the count again matches the plain square.
    Points repeated({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
    Qel::TesselatorLine line3(repeated, true);
    line3.SetWidth(2.f);
    line3.GenerateStroke(out);
    EXPECT_EQ(10, out.Length());
    EXPECT_TRUE(AllFinite(out));
}

TEST(Tesselator, PolygonContourIsCentred)
{
    Qel::TesselatorPolygon polygon(Qel_AllocatorSystem());
    const Vertex2 points[] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
    // Points are stored about the centre of their box, here (50, 25). Adding the contour offset to
    // a stored point gives back the original one.
    polygon.SetContour(points, 4);
    const auto& c = polygon.GetContour();
    ExpectPoint(c[0], -50.f, -25.f);
    ExpectPoint(c[2], 50.f, 25.f);
    ExpectPoint(polygon.GetContourOffset(), 50.f, 25.f);

    // A simple outline of n points takes n - 2 triangles, here 3 * (4 - 2) = 6 vertices.
    EXPECT_EQ(6, polygon.GetFillVertexCount());
    VertexArray fill(Qel_AllocatorSystem());
    polygon.GenerateFill(fill);
    EXPECT_EQ(6, fill.Length());
    EXPECT_NEAR(5000.f, TriangleArea(fill), 1e-2f);
    Qel::Rect bounds;
    polygon.GetSelfBounds(bounds);
    EXPECT_EQ(-50.f, bounds.xMin);
    EXPECT_EQ(25.f, bounds.yMax);

    Qel::Transform identity;
    VertexArray uv(Qel_AllocatorSystem());
    polygon.GenerateFillTexture(uv, identity);
    ASSERT_EQ(6, uv.Length());
    for (std::int32_t i = 0; i < 6; ++i)
    {
        // Dividing by the box's size and adding 0.5 takes the centred points to 0..1: -50 / 100 +
        // 0.5 = 0. Comparing with fill[i] also requires both arrays to list their vertices in the
        // same order.
        EXPECT_NEAR(fill[i].x / 100.f + 0.5f, uv[i].x, 1e-6f);
        EXPECT_NEAR(fill[i].y / 50.f + 0.5f, uv[i].y, 1e-6f);
    }

    polygon.SetInnerWidth(1.f);
    polygon.SetOuterWidth(1.f);
    VertexArray stroke(Qel_AllocatorSystem());
    polygon.GenerateStroke(stroke);
    EXPECT_EQ(polygon.GetStrokeVertexCount(), stroke.Length());
}

TEST(Tesselator, PolygonTriangulation)
{
    struct Case
    {
        const char* name;
        std::vector<Vertex2> points;
        bool fills;
        float area;
    };
    // The arrow is a triangle of area 200 less a notch of 80, hence 120. The two halves of the
    // bow-tie wind opposite ways, so their signed areas cancel to 0; like the collinear contour,
    // it does not fill.
    const Case cases[] = {
        {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, true, 100.f},
        {"concave arrow", {{0, 0}, {20, 10}, {0, 20}, {8, 10}}, true, 120.f},
        {"closed by repeating the first point",
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}},
         true,
         100.f},
        {"collinear", {{0, 0}, {5, 0}, {10, 0}}, false, 0.f},
        {"bow-tie", {{0, 0}, {10, 10}, {10, 0}, {0, 10}}, false, 0.f},
        {"two points", {{0, 0}, {10, 0}}, false, 0.f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Qel::TesselatorPolygon polygon(Qel_AllocatorSystem());
        Qel::Array<std::uint16_t> sources(Qel_AllocatorSystem());
        // Attached before the contour is set and the fill made, so that it receives one contour
        // index per fill vertex.
        polygon.SetSourceIndices(&sources);
        polygon.SetContour(c.points.data(), static_cast<std::int32_t>(c.points.size()));
        VertexArray fill(Qel_AllocatorSystem());
        polygon.GenerateFill(fill);
        EXPECT_EQ(c.fills, polygon.IsTriangulated());
        EXPECT_EQ(!c.fills, polygon.HasFailed());
        EXPECT_EQ(fill.Length(), polygon.GetFillVertexCount());
        EXPECT_NEAR(c.area, TriangleArea(fill), 1e-3f);
        ASSERT_EQ(fill.Length(), sources.Length());
        for (std::int32_t i = 0; i < fill.Length(); ++i)
        {
            // The indices refer to the centred contour, not to the points in the table. A
            // tolerance of 0 is fine because fill vertices equal contour points exactly.
            const Vertex2& src = polygon.GetContour()[sources[i]];
            ExpectPoint(fill[i], src.x, src.y, 0.f);
        }
        Qel::Rect bounds;
        polygon.GetSelfBounds(bounds);
        EXPECT_EQ(c.fills, bounds.NotEmpty());
        if (!c.fills)
        {
            // The stroke is still made from the contour.
            VertexArray stroke(Qel_AllocatorSystem());
            polygon.SetWidth(2.f);
            polygon.GenerateStroke(stroke);
            // Contours of three or more points keep their stroke when the fill fails; a closed
            // outline of two points has none.
            EXPECT_EQ(c.points.size() >= 3, stroke.Length() > 0);
        }
    }
}

TEST(Tesselator, PolygonWindingDoesNotMatter)
{
    // The notch at (10, 8) leaves a single way to triangulate: both inner edges have to start
    // there and go to (0, 0) and (20, 0). The two windings must therefore agree on the triangles
    // themselves, not just on their number.
    const Vertex2 ccw[] = {{0, 0}, {20, 0}, {20, 20}, {10, 8}, {0, 20}};
    Vertex2 cw[5];
    std::reverse_copy(std::begin(ccw), std::end(ccw), std::begin(cw));
    Qel::TesselatorPolygon a(Qel_AllocatorSystem());
    Qel::TesselatorPolygon b(Qel_AllocatorSystem());
    a.SetContour(ccw, 5);
    b.SetContour(cw, 5);
    EXPECT_EQ(9, a.GetFillVertexCount());
    EXPECT_EQ(9, b.GetFillVertexCount());
    EXPECT_EQ(TriangleSet(a.GetTriangles()), TriangleSet(b.GetTriangles()));
    VertexArray fa(Qel_AllocatorSystem());
    a.GenerateFill(fa);
    EXPECT_EQ(9, fa.Length());
    // The fill has to hold the same triangles as GetTriangles, in whatever order.
    EXPECT_EQ(TriangleSet(fa), TriangleSet(a.GetTriangles()));

    // New points bring a new triangulation.
    const Vertex2 tri[] = {{0, 0}, {4, 0}, {0, 4}};
    a.SetContour(tri, 3);
    EXPECT_EQ(3, a.GetFillVertexCount());
}

// Ear clipping gives up past a bound on its work instead of stalling the
// frame: a small outline within the bound fills, the same one under a tiny
// bound and a large self-crossing star under the real one do not, and the
// polygon still has its stroke.
TEST(Tesselator, PolygonTriangulationWorkIsBounded)
{
    // n points round a circle, each `step` points on from the last.
    const auto ring = [](int n, int step, VertexArray& points)
    {
        for (int i = 0; i < n; ++i)
        {
            // Taking the remainder keeps the angle within one turn. A step of 1 makes a convex
            // polygon. 9999 shares no factor with 20,000, so the star visits each point once, and
            // since it is nearly half of 20,000 the edges run close to the centre and cross one
            // another.
            const double a = 2.0 * M_PI * static_cast<double>((i * step) % n) / n;
            points.Append(Vertex2{static_cast<float>(100.0 * std::cos(a)),
                                  static_cast<float>(100.0 * std::sin(a))});
        }
    };
    const struct
    {
        const char* name;
        int points, step;
        std::int64_t maxWork;
        bool fills;
    } cases[] = {
        {"64-gon", 64, 1, Qel::TesselatorPolygon::kMaxWork, true},
        {"64-gon, tiny bound", 64, 1, 100, false},
        // (the default bound on this star is shown through the polygon class
        // below; once is enough, it is the slowest case under the sanitizer)
        {"self-crossing star of 20,000 points", 20000, 9999, 1 << 20, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        VertexArray points(Qel_AllocatorSystem());
        ring(c.points, c.step, points);
        VertexArray triangles(Qel_AllocatorSystem());
        Qel::Rect bounds;
        // Starts as true, so a triangulation that succeeds has to clear it.
        bool tooMuchWork = true;
        EXPECT_EQ(c.fills, Qel::TesselatorPolygon::Triangulate(points, triangles, bounds, nullptr,
                                                               c.maxWork, &tooMuchWork));
        EXPECT_EQ(!c.fills, tooMuchWork);
        if (c.fills)
        {
            // The 64 points give 3 * 62 = 186 vertices.
            EXPECT_EQ(3 * (c.points - 2), triangles.Length());
        }
    }

    Qel::TesselatorPolygon star(Qel_AllocatorSystem());
    VertexArray points(Qel_AllocatorSystem());
    ring(20000, 9999, points);
    star.SetContour(points.ReadAccess(), points.Length());
    // No bound is passed here, so the polygon's own applies. Giving up leaves an empty fill marked
    // as failed, not a partial one.
    EXPECT_EQ(0, star.GetFillVertexCount());
    EXPECT_TRUE(star.HasFailed());
    star.SetWidth(1.f);
    VertexArray stroke(Qel_AllocatorSystem());
    star.GenerateStroke(stroke);
    EXPECT_GT(stroke.Length(), 0);
}

} // namespace
