/*
 * Exercises the rectangle, vertex-array, power-of-two and fixed-point helpers with inputs small
 * enough to work out by hand. Whole rectangles go through ExpectRect, which compares floats
 * exactly, so new cases need results that binary floats can hold without rounding. The tests share
 * no state and can run in any order.
 */
#include "Qel_Fixed.hpp"
#include "Qel_PowerOf2.hpp"
#include "Qel_Rect.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// Emptiness is checked as well as the four edges, so a single point passes while the empty mark
// does not.
void ExpectRect(const Qel::Rect& r, float x0, float y0, float x1, float y1)
{
    EXPECT_TRUE(r.NotEmpty());
    EXPECT_EQ(x0, r.xMin);
    EXPECT_EQ(y0, r.yMin);
    EXPECT_EQ(x1, r.xMax);
    EXPECT_EQ(y1, r.yMax);
}

TEST(Rect, EmptyMarkAndItsRules)
{
    Qel::Rect empty;
    std::uint32_t bits;
    // The bits are copied out because the mark is a bit pattern: 0x4F000000 is 2147483648.0f, or 2
    // to the power 31.
    std::memcpy(&bits, &empty.xMin, 4);
    EXPECT_EQ(0x4F000000u, bits);
    EXPECT_FALSE(empty.NotEmpty());
    EXPECT_TRUE(Qel::Rect::Zero().NotEmpty());

    // Inflating an empty rectangle starts from a zero rectangle at the origin. The result comes
    // back by value; `empty` itself stays empty for the steps below.
    ExpectRect(empty.Inflate(2), -2, -2, 2, 2);
    Qel::Rect moved = empty;
    moved.Translate(5, 5);
    // Adding 5 to 2147483648.0f rounds back to the same float, but doubling it would destroy the
    // mark, so scaling has to leave an empty rectangle alone.
    moved.Scale(2, 2);
    EXPECT_FALSE(moved.NotEmpty());

    Qel::Rect p;
    p.Union(Qel::Vertex2{3, 4});
    ExpectRect(p, 3, 4, 3, 4);
    EXPECT_TRUE(p.IsDegenerate());

    Qel::Rect u;
    u.Union(Qel::Rect(1, 2, 3, 4));
    u.Union(empty);
    ExpectRect(u, 1, 2, 3, 4);

    EXPECT_FALSE(empty.Intersects(Qel::Rect::Zero()));
    EXPECT_FALSE(empty.Contains(empty));
    EXPECT_FALSE(empty.HitTest(2147483648.0f, 0));
}

TEST(Rect, IntersectionIsStrict)
{
    Qel::Rect a(0, 0, 10, 10);
    Qel::Rect touching = a;
    // Sharing only the edge x = 10 leaves zero width, which counts as empty here, unlike the point
    // that Union made above.
    touching.Intersect(Qel::Rect(10, 0, 20, 10));
    EXPECT_FALSE(touching.NotEmpty());
    Qel::Rect overlap = a;
    overlap.Intersect(Qel::Rect(5, 5, 20, 20));
    ExpectRect(overlap, 5, 5, 10, 10);

    // HitTest includes the edges and ContainsInterior excludes them, so the two differ exactly on
    // the border.
    EXPECT_TRUE(a.HitTest(10, 10));
    EXPECT_FALSE(a.ContainsInterior(10, 5));
    EXPECT_TRUE(a.ContainsInterior(5, 5));
    EXPECT_TRUE(a.Contains(Qel::Rect(0, 0, 10, 10)));
    EXPECT_FALSE(a.Contains(Qel::Rect(0, 0, 10, 11)));
}

TEST(Rect, GeometryHelpers)
{
    Qel::Rect r(2, 4, 6, 10);
    EXPECT_EQ(4.f, r.GetCenter().x);
    EXPECT_EQ(7.f, r.GetCenter().y);
    r.MoveCenterToOrigin();
    ExpectRect(r, -2, -3, 2, 3);
    Qel::Vertex2 q[4];
    // Corners come out in zigzag order: index 1 is (xMin, yMax) and index 2 is (xMax, yMin). The
    // quad given to Quad_Outset below runs around the perimeter instead.
    r.ToQuad(q);
    EXPECT_EQ(-2.f, q[1].x);
    EXPECT_EQ(3.f, q[1].y);
    EXPECT_EQ(2.f, q[2].x);
    EXPECT_EQ(-3.f, q[2].y);

    Qel::Rect c;
    c.Initialize(Qel::Vertex2{10, 10}, 4, 2);
    ExpectRect(c, 8, 9, 12, 11);

    Qel::Vertex2 out[4];
    Qel::Vertex2 quad[4] = {{0, 0}, {0, 4}, {4, 4}, {4, 0}};
    Qel::Quad_Outset(out, quad);
    EXPECT_EQ(-1.f, out[0].x);
    EXPECT_EQ(5.f, out[1].y);
    EXPECT_EQ(5.f, out[2].x);
    EXPECT_EQ(-1.f, out[3].y);
}

TEST(Vertex2, ScaleTranslateMatchesTheScalarFormula)
{
    Qel::Vertex2 v[19];
    for (int i = 0; i < 19; ++i)
    {
        v[i] = Qel::Vertex2{float(i), float(-i) * 0.5f};
    }
    Qel::Vertex2_ScaleTranslate(v, 19, 3, 2, 1, -1);
    for (int i = 0; i < 19; ++i)
    {
        EXPECT_EQ(3.f * float(i) + 1, v[i].x);
        EXPECT_EQ(2.f * (float(-i) * 0.5f) - 1, v[i].y);
    }
    Qel::Vertex2_Scale(v, 19, 1, 1);
    Qel::Vertex2_Translate(v, 19, -1, 1);
    // 18 was scaled and moved to 3 * 18 + 1 = 55; scaling by 1 keeps it and the last translation
    // takes off 1.
    EXPECT_EQ(54.f, v[18].x);
}

TEST(PowerOf2, Functions)
{
    EXPECT_EQ(0u, Qel::NextPowerOf2(0));
    EXPECT_EQ(1u, Qel::NextPowerOf2(1));
    EXPECT_EQ(8u, Qel::NextPowerOf2(5));
    EXPECT_EQ(1024u, Qel::NextPowerOf2(1024));
    EXPECT_FALSE(Qel::IsPowerOf2(0));
    EXPECT_TRUE(Qel::IsPowerOf2(1));
    EXPECT_TRUE(Qel::IsPowerOf2(0x80000000u));
    EXPECT_FALSE(Qel::IsPowerOf2(6));
    EXPECT_TRUE(Qel::IsAligned(64, 16));
    EXPECT_EQ(80u, Qel::AlignUp(65, 16));
}

TEST(Fixed, ConversionsAndArithmetic)
{
    EXPECT_EQ(0x30000, Qel_FixedFromInt(3));
    EXPECT_EQ(0xFFFF0000u, std::uint32_t(Qel_FixedFromInt(-1)));
    EXPECT_EQ(2, Qel_FixedToInt(0x18000)); // 1.5 rounds up
    EXPECT_EQ(0x18000, Qel_FixedFromFloat(1.5f));
    EXPECT_EQ(-0x8000, Qel_FixedFromFloat(-0.5f));
    EXPECT_EQ(0.25f, Qel_FixedToFloat(0x4000));
    EXPECT_EQ(0x20000, Qel_FixedAverage(0x10000, 0x30000));
    EXPECT_EQ(-0x8000, Qel_FixedSixteenth(-0x80000));
    // The raw product 0x600000000 needs more than 32 bits before the shift by 16 brings it back to
    // 0x60000, that is 2 * 3 = 6.
    EXPECT_EQ(0x60000, Qel_FixedMul(0x20000, 0x30000));
    EXPECT_EQ(-0x8000, Qel_FixedMul(-0x10000, 0x8000));
    EXPECT_EQ(0x18000, Qel_FixedMul(0x30000, 0x8000));
    EXPECT_EQ(0x20000, Qel_FixedSqrt(0x40000));
    EXPECT_EQ(kQel_FixedInfinity, Qel_FixedFromFloat(1e12f));
}

TEST(Fixed, Division)
{
    // Division by zero saturates towards the sign of the numerator, except that 0 / 0 gives 0.
    EXPECT_EQ(0x7FFFFFFF, Qel_FixedDiv(0x10000, 0));
    EXPECT_EQ(std::int32_t(0x80000000u), Qel_FixedDiv(-0x10000, 0));
    EXPECT_EQ(0, Qel_FixedDivOrZero(0x10000, 0));
    EXPECT_EQ(12345, Qel_FixedDiv(12345, 0x10000));
    EXPECT_EQ(0, Qel_FixedDiv(0, 0));
    EXPECT_EQ(0, Qel_FixedDiv(0x10000, kQel_FixedInfinity));
    EXPECT_EQ(0x8000, Qel_FixedDiv(0x10000, 0x20000));
    EXPECT_EQ(-0x30000, Qel_FixedDiv(0x60000, -0x20000));
}

} // namespace
