// Matrices, transforms and image-sheet frames of display objects.

#include "Display/Qel_ImageFrame.hpp"
#include "Display/Qel_Matrix.hpp"
#include "Display/Qel_Transform.hpp"
#include "Qel_Rect.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace
{

using Qel::Matrix;

// The arguments run row by row, as in the six-value constructor: a, b, tx give x and c, d, ty give
// y. The comparison allows a few units in the last place, so tests that need exact values use
// EXPECT_EQ instead.
void ExpectMatrix(const Matrix& m, float a, float b, float tx, float c, float d, float ty)
{
    EXPECT_FLOAT_EQ(a, m.a);
    EXPECT_FLOAT_EQ(b, m.b);
    EXPECT_FLOAT_EQ(tx, m.tx);
    EXPECT_FLOAT_EQ(c, m.c);
    EXPECT_FLOAT_EQ(d, m.d);
    EXPECT_FLOAT_EQ(ty, m.ty);
}

TEST(Matrix, RightAnglesAreExact)
{
    // Exact sines and cosines: no 1e-8 residue in the zero elements.
    const struct
    {
        // 450 must reduce to 90, and 270 to -90, so angles beyond one turn have to hit the exact
        // values too.
        float degrees;
        float a, b, c, d;
    } kCases[] = {
        {90.f, 0.f, -1.f, 1.f, 0.f},  {450.f, 0.f, -1.f, 1.f, 0.f},  {-90.f, 0.f, 1.f, -1.f, 0.f},
        {270.f, 0.f, 1.f, -1.f, 0.f}, {180.f, -1.f, 0.f, 0.f, -1.f}, {360.f, 1.f, 0.f, 0.f, 1.f},
    };
    for (const auto& k : kCases)
    {
        // Rotate adds to what the matrix already holds, so every case starts from a fresh
        // identity.
        Matrix m;
        m.Rotate(k.degrees);
        SCOPED_TRACE(k.degrees);
        // EXPECT_EQ compares exactly. The cosine of a float quarter turn is about 4e-8 in size and
        // would fail here, while a negative zero still passes.
        EXPECT_EQ(k.a, m.a);
        EXPECT_EQ(k.b, m.b);
        EXPECT_EQ(k.c, m.c);
        EXPECT_EQ(k.d, m.d);
    }
}

TEST(Matrix, IdentityMarkerSurvivesNoOps)
{
    Matrix m;
    m.Scale(1.f, 1.f);
    m.Translate(0.f, 0.f);
    m.Rotate(0.f);
    m.Concat(Matrix());
    m.Prepend(Matrix());
    EXPECT_TRUE(m.IsIdentity());

    // Starts with values that are not the identity, so the marker has to be set by Invert and
    // cannot be left over.
    Matrix inverse(1, 2, 3, 4, 5, 6);
    m.Invert(inverse);
    EXPECT_TRUE(inverse.IsIdentity());
}

TEST(Matrix, ScaleAndRotateApplyAfterTheExistingTransform)
{
    Matrix m;
    m.Translate(10.f, 0.f);
    m.Scale(2.f, 3.f);
    // Scaling afterwards also scales the translation: tx becomes 10 * 2 = 20.
    ExpectMatrix(m, 2, 0, 20, 0, 3, 0);
    m.Rotate(90.f);
    Qel::Vertex2 p = {1.f, 0.f}; // -> (2, 0) + (20, 0) -> rotated (0, 22)
    m.Apply(p);
    EXPECT_FLOAT_EQ(0.f, p.x);
    EXPECT_FLOAT_EQ(22.f, p.y);
}

TEST(Matrix, ConcatAndPrependOrder)
{
    Matrix translate(1, 0, 5, 0, 1, 0);
    Matrix scale(2, 0, 0, 0, 2, 0);
    Matrix m1 = translate;
    m1.Concat(scale); // translate first, then scale
    // x goes to 2 * (x + 5) = 2x + 10, so the offset is scaled as well. Prepending gives 2x + 5
    // and leaves it alone.
    ExpectMatrix(m1, 2, 0, 10, 0, 2, 0);
    Matrix m2 = translate;
    m2.Prepend(scale); // scale first, then translate
    ExpectMatrix(m2, 2, 0, 5, 0, 2, 0);
}

TEST(Matrix, Invert)
{
    Matrix out;
    Matrix(2, 0, 10, 0, 4, 8).Invert(out);
    // x was mapped to 2x + 10, so the inverse is x / 2 - 5; y was mapped to 4y + 8, which gives y
    // / 4 - 2.
    ExpectMatrix(out, 0.5f, 0, -5, 0, 0.25f, -2);

    // With a, b and c at 0 the determinant is 0. The output still holds the previous inverse, so
    // the zeros show that Invert overwrites it for a singular matrix.
    Matrix(0, 0, 10, 0, 4, 8).Invert(out);
    ExpectMatrix(out, 0, 0, 0, 0, 0, 0);

    // Determinant 1e-8: treated as singular.
    Matrix(1e-4f, 1e-4f, 0, 0, 1e-4f, 0).Invert(out);
    ExpectMatrix(out, 0, 0, 0, 0, 0, 0);

    Matrix rotation;
    rotation.Rotate(30.f);
    rotation.Translate(3.f, 4.f);
    rotation.Invert(out);
    Qel::Vertex2 p = {7.f, -2.f};
    rotation.Apply(p);
    out.Apply(p);
    // The sine and cosine of 30 degrees are rounded, so the round trip is compared with a
    // tolerance.
    EXPECT_NEAR(7.f, p.x, 1e-5);
    EXPECT_NEAR(-2.f, p.y, 1e-5);
}

TEST(Matrix, ApplyToRect)
{
    Qel::Rect empty;
    // An empty rect comes out as a zero-size rect at the translated origin.
    Matrix(1, 0, 5, 0, 1, 5).ApplyToRect(empty);
    EXPECT_EQ(5.f, empty.xMin);
    EXPECT_EQ(5.f, empty.yMin);
    EXPECT_EQ(5.f, empty.xMax);
    EXPECT_EQ(5.f, empty.yMax);

    Qel::Rect flipped(0, 0, 10, 20);
    Matrix(-1, 0, 0, 0, 2, 0).ApplyToRect(flipped);
    // Negating x turns the edges 0 and 10 into 0 and -10, so they must swap for xMin to stay below
    // xMax.
    EXPECT_EQ(-10.f, flipped.xMin);
    EXPECT_EQ(0.f, flipped.xMax);
    EXPECT_EQ(40.f, flipped.yMax);

    // Axis-aligned matrices give what fmin and fmax of the two transformed
    // edges give, bit for bit: ordered, flipped, zero-wide, NaN.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        Matrix fMatrix;
        Qel::Rect fRect;
    } axisAligned[] = {
        {Matrix(1, 0, 0.1f, 0, 1, 0.2f), Qel::Rect(-13, -18.5f, 13, 18.5f)},
        {Matrix(2.5f, 0, -7, 0, 0.3f, 1e4f), Qel::Rect(0.1f, 0.2f, 0.3f, 0.7f)},
        {Matrix(-1, 0, 3, 0, -2, 0), Qel::Rect(-1, -2, 5, 6)},
        {Matrix(1, 0, 0, 0, 1, 0), Qel::Rect(-0.f, 0, 0, 1)},
        {Matrix(1, 0, nan, 0, 1, 0), Qel::Rect(0, 0, 1, 1)},
    };
    for (const auto& c : axisAligned)
    {
        const Matrix& m = c.fMatrix;
        // The b and c terms are left out because they are 0 in every case of the table.
        const float x0 = m.a * c.fRect.xMin + m.tx;
        const float x1 = m.a * c.fRect.xMax + m.tx;
        const float y0 = m.d * c.fRect.yMin + m.ty;
        const float y1 = m.d * c.fRect.yMax + m.ty;
        const float expected[4] = {std::fmin(x0, x1), std::fmin(y0, y1), std::fmax(x0, x1),
                                   std::fmax(y0, y1)};
        Qel::Rect r = c.fRect;
        m.ApplyToRect(r);
        const float got[4] = {r.xMin, r.yMin, r.xMax, r.yMax};
        // Comparing bytes lets a NaN match itself, which EXPECT_EQ would refuse, and tells -0 from
        // 0.
        EXPECT_EQ(0, std::memcmp(expected, got, sizeof(got))) << m.a << " " << m.tx;
    }

    Qel::Rect square(-1, -1, 1, 1);
    Matrix rotation;
    rotation.Rotate(45.f);
    rotation.ApplyToRect(square);
    // The corners lie sqrt(2) from the centre and turn onto the axes, so the enclosing rect grows
    // from 1 to 1.41421 on each side.
    EXPECT_NEAR(-1.41421f, square.xMin, 1e-4);
    EXPECT_NEAR(1.41421f, square.yMax, 1e-4);
}

TEST(Matrix, GLForms)
{
    float gl[16];
    Matrix(1, 2, 3, 4, 5, 6).ToGLMatrix(gl);
    // Column by column: tx = 3 and ty = 6 land at indices 12 and 13, and z passes through
    // unchanged.
    const float expected[16] = {1, 4, 0, 0, 2, 5, 0, 0, 0, 0, 1, 0, 3, 6, 0, 1};
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(expected[i], gl[i]) << i;
    }
    float mat3[9];
    Matrix().ToMat3(mat3);
    EXPECT_EQ(1.f, mat3[0]);
    EXPECT_EQ(0.f, mat3[1]);
    EXPECT_EQ(1.f, mat3[8]);
}

TEST(Transform, RefusesZeroScaleAndTinyChanges)
{
    Qel::Transform t;
    // A zero scale is dropped and the initial 1 stays, which keeps the matrix invertible.
    t.SetProperty(Qel::Transform::kScaleX, 0.f);
    EXPECT_EQ(1.f, t.GetXScale());
    t.SetProperty(Qel::Transform::kOriginX, 1e-8f);
    EXPECT_TRUE(t.IsValid()) << "a change below epsilon leaves the cache";
    t.SetProperty(Qel::Transform::kOriginX, 3.f);
    EXPECT_FALSE(t.IsValid());
}

TEST(Transform, MatrixOrderIsAnchorScaleRotationPosition)
{
    Qel::Transform t;
    t.SetProperty(Qel::Transform::kScaleX, 2.f);
    t.SetProperty(Qel::Transform::kRotation, 90.f);
    t.SetProperty(Qel::Transform::kOriginX, 100.f);
    const Qel::Vertex2 anchor = {-5.f, 0.f};
    Qel::Vertex2 p = {5.f, 0.f}; // anchor: (0, 0) -> scale, rotate: (0, 0) -> (100, 0)
    t.GetMatrix(&anchor, nullptr).Apply(p);
    EXPECT_FLOAT_EQ(100.f, p.x);
    EXPECT_FLOAT_EQ(0.f, p.y);
    Qel::Vertex2 q = {6.f, 0.f}; // (1, 0) -> (2, 0) -> (0, 2) -> (100, 2)
    t.GetMatrix(&anchor, nullptr).Apply(q);
    EXPECT_FLOAT_EQ(100.f, q.x);
    EXPECT_FLOAT_EQ(2.f, q.y);

    t.Reset();
    // Scale, rotation and origin were all changed above, so Reset has to undo all three.
    EXPECT_TRUE(t.IsIdentity());
}

} // namespace

namespace
{

TEST(ImageFrame, TextureRectangleAndTrim)
{
    Qel::ImageFrame frame(nullptr, 64, 32, 16, 8, 32, 16, 1.f, 1.f, false);
    const Qel::Rect& uv = frame.GetTextureCoordinates();
    // 16 / 64 = 0.25 and (16 + 32) / 64 = 0.75; vertically 8 / 32 and 24 / 32 give the same pair.
    EXPECT_FLOAT_EQ(0.25f, uv.xMin);
    EXPECT_FLOAT_EQ(0.75f, uv.xMax);
    EXPECT_FLOAT_EQ(0.25f, uv.yMin);
    EXPECT_FLOAT_EQ(0.75f, uv.yMax);
    Qel::Vertex2 p = {0.5f, 1.f};
    frame.ToTextureCoordinates(p);
    // The input is a fraction of the frame: 0.25 + 0.5 * 0.5 = 0.5 for x, and 0.25 + 1 * 0.5 =
    // 0.75 for y.
    EXPECT_FLOAT_EQ(0.5f, p.x);
    EXPECT_FLOAT_EQ(0.75f, p.y);

    // The last argument pulls the edges inward by half a texel, measured against the sheet's width
    // for x and its height for y.
    Qel::ImageFrame inside(nullptr, 64, 32, 16, 8, 32, 16, 1.f, 1.f, true);
    EXPECT_FLOAT_EQ(0.25f + 0.5f / 64, inside.GetTextureCoordinates().xMin);
    EXPECT_FLOAT_EQ(0.75f - 0.5f / 32, inside.GetTextureCoordinates().yMax);

    // A 32 x 40 frame of a 40 x 40 source: the halves round toward minus infinity.
    Qel::ImageFrame trimmed(nullptr, 64, 64, 0, 0, 32, 40, 1.f, 1.f, false);
    trimmed.SetTrim(0, 0, 40, 40);
    EXPECT_EQ(-4.f, trimmed.GetOffsetX());
    EXPECT_EQ(0.f, trimmed.GetOffsetY());
    EXPECT_TRUE(trimmed.IsTrimmed());
    Qel::ImageFrame odd(nullptr, 64, 64, 0, 0, 31, 40, 1.f, 1.f, false);
    odd.SetTrim(0, 0, 40, 40);
    // (31 - 40) / 2 = -4.5 goes down to -5; truncation would give -4.
    EXPECT_EQ(-5.f, odd.GetOffsetX());

    Qel::ImageFrame whole(nullptr, 64, 64, 0, 0, 40, 40, 1.f, 1.f, false);
    whole.SetTrim(3, 3, 40, 40);
    EXPECT_FALSE(whole.IsTrimmed()) << "a frame as large as its source is not trimmed";
}

} // namespace
