/*
 * Builds, combines and applies 2D affine transforms, where x' = a*x + b*y + tx and y' = c*x + d*y
 * + ty. Translate, Scale, Rotate and Concat add a step after those already held, while Prepend
 * puts one before them. Identity is asked for through IsIdentity(), which gives many operations an
 * early way out; Materialize writes its numbers into the fields before they are changed or
 * exported singly. A matrix that cannot be inverted yields all zeros, not an error.
 */
#include "Qel_Matrix.hpp"

#include "Qel_Geometry.hpp"
#include "Qel_MathConstants.hpp"
#include "Qel_Rect.hpp"

#include <cmath>

namespace Qel
{

const Matrix& Matrix::Identity()
{
    static const Matrix kIdentity;
    return kIdentity;
}

void Matrix::Materialize()
{
    if (IsIdentity())
    {
        a = 1.f;
        b = 0.f;
        tx = 0.f;
        c = 0.f;
        d = 1.f;
        ty = 0.f;
    }
}

void Matrix::Translate(float dx, float dy)
{
    if (dx == 0.f && dy == 0.f)
    {
        return;
    }
    Materialize();
    tx += dx;
    ty += dy;
}

void Matrix::Scale(float sx, float sy)
{
    if (sx == 1.f && sy == 1.f)
    {
        return;
    }
    if (IsIdentity())
    {
        *this = Matrix(sx, 0.f, 0.f, 0.f, sy, 0.f);
        return;
    }
    // The offset is scaled too, because the scale comes after the translation: with tx = 10, a
    // scale of 2 in x leaves tx = 20.
    if (sx != 1.f)
    {
        a *= sx;
        b *= sx;
        tx *= sx;
    }
    if (sy != 1.f)
    {
        c *= sy;
        d *= sy;
        ty *= sy;
    }
}

void Matrix::Rotate(float degrees)
{
    if (degrees == 0.f)
    {
        return;
    }
    // Brings the angle into one turn, negative ones included: -90 gives -90 - 360 * -1 = 270,
    // which takes the exact case below.
    const double angle = degrees - 360.0 * std::floor(degrees / 360.0);
    float sine;
    float cosine;
    // Quarter turns get exact sines and cosines. Rounded ones would leave tiny values in b and c,
    // and an upright matrix turned by 180 degrees would then miss the b == 0 and c == 0 path of
    // Invert.
    if (std::fabs(angle) < kEpsilon)
    {
        sine = 0.f;
        cosine = 1.f;
    }
    else if (std::fabs(angle - 180.0) < kEpsilon)
    {
        sine = 0.f;
        cosine = -1.f;
    }
    else if (std::fabs(angle - 90.0) < kEpsilon)
    {
        sine = 1.f;
        cosine = 0.f;
    }
    else if (std::fabs(angle - 270.0) < kEpsilon)
    {
        sine = -1.f;
        cosine = 0.f;
    }
    else
    {
        const float radians = static_cast<float>(angle) * 0.017453292f;
        sine = std::sin(radians);
        cosine = std::cos(radians);
    }
    if (IsIdentity())
    {
        *this = Matrix(cosine, -sine, 0.f, sine, cosine, 0.f);
        return;
    }
    // The first row is overwritten before the second is computed, and the second still needs the
    // old values.
    const float a0 = a, b0 = b, tx0 = tx;
    a = cosine * a0 - sine * c;
    b = cosine * b0 - sine * d;
    tx = cosine * tx0 - sine * ty;
    c = sine * a0 + cosine * c;
    d = sine * b0 + cosine * d;
    ty = sine * tx0 + cosine * ty;
}

namespace
{

// r = m1 x m2 (m2 applied first).
Matrix Multiply(const Matrix& m1, const Matrix& m2)
{
    return Matrix(m1.a * m2.a + m1.b * m2.c, m1.a * m2.b + m1.b * m2.d,
                  m1.a * m2.tx + m1.b * m2.ty + m1.tx, m1.c * m2.a + m1.d * m2.c,
                  m1.c * m2.b + m1.d * m2.d, m1.c * m2.tx + m1.d * m2.ty + m1.ty);
}

} // namespace

// Applies other after this matrix. With a scale of 2 here and a translation of 10 in other, x = 3
// becomes 3 * 2 + 10 = 16.
void Matrix::Concat(const Matrix& other)
{
    if (other.IsIdentity())
    {
        return;
    }
    if (IsIdentity())
    {
        *this = other;
        return;
    }
    *this = Multiply(other, *this);
}

// Applies other before this matrix. With the same scale of 2 here and translation of 10 in other,
// x = 3 becomes (3 + 10) * 2 = 26.
void Matrix::Prepend(const Matrix& other)
{
    if (other.IsIdentity())
    {
        return;
    }
    if (IsIdentity())
    {
        *this = other;
        return;
    }
    *this = Multiply(*this, other);
}

// The result is computed in full before it is assigned, so out may be this matrix itself.
void Matrix::Invert(Matrix& out) const
{
    if (IsIdentity())
    {
        out.SetIdentity();
        return;
    }
    if (b == 0.f && c == 0.f)
    {
        // Only an exact zero counts as singular here, so a very small scale still inverts, though
        // its determinant might fail the kEpsilon test below.
        if (a == 0.f || d == 0.f)
        {
            out = Matrix(0.f, 0.f, 0.f, 0.f, 0.f, 0.f);
            return;
        }
        // Undoes the scale and then the offset: a = 2 and tx = 10 give 0.5 and -5, so 16 goes back
        // to 3.
        out = Matrix(1.f / a, 0.f, -tx / a, 0.f, 1.f / d, -ty / d);
        return;
    }
    const float det = a * d - b * c;
    if (std::fabs(det) < kEpsilon)
    {
        out = Matrix(0.f, 0.f, 0.f, 0.f, 0.f, 0.f);
        return;
    }
    const float inv = 1.f / det;
    out = Matrix(d * inv, -b * inv, (b * ty - d * tx) * inv, -c * inv, a * inv,
                 (c * tx - a * ty) * inv);
}

void Matrix::Apply(Vertex2& p) const
{
    if (IsIdentity())
    {
        return;
    }
    // Kept because p.x is overwritten before p.y is computed from it.
    const float x = p.x;
    p.x = a * x + b * p.y + tx;
    p.y = c * x + d * p.y + ty;
}

void Matrix::ApplyToPoints(Vertex2* points, int n) const
{
    if (IsIdentity())
    {
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        Apply(points[i]);
    }
}

void Matrix::ApplyToGeometry(Geometry& geometry) const
{
    if (IsIdentity())
    {
        return;
    }
    Geometry::Vertex* vertices = geometry.GetVertexData();
    const std::uint32_t count = geometry.GetVerticesUsed();
    for (std::uint32_t i = 0; i < count; ++i)
    {
        // Only the positions change; the other vertex fields stay as they are.
        Vertex2 p = {vertices[i].x, vertices[i].y};
        Apply(p);
        vertices[i].x = p.x;
        vertices[i].y = p.y;
    }
}

// Adds the offset alone, leaving out scale and rotation.
void Matrix::ApplyTranslation(Vertex2& p) const
{
    if (IsIdentity())
    {
        return;
    }
    p.x += tx;
    p.y += ty;
}

void Matrix::ApplyToLength(float& length) const
{
    if (!IsIdentity())
    {
        length *= a;
    }
}

void Matrix::ApplyToRect(Rect& rect) const
{
    if (rect.IsEmpty())
    {
        // An empty rectangle becomes a point at the origin, even under identity; any other matrix
        // then moves that point to (tx, ty).
        rect = Rect(0.f, 0.f, 0.f, 0.f);
    }
    if (IsIdentity())
    {
        return;
    }
    if (std::fabs(b) < kEpsilon && std::fabs(c) < kEpsilon)
    {
        float x0 = a * rect.xMin + tx;
        float x1 = a * rect.xMax + tx;
        float y0 = d * rect.yMin + ty;
        float y1 = d * rect.yMax + ty;
        // Corners in a strict order are what fmin and fmax would pick;
        // equal ones and NaN take them.
        if (x0 < x1 && y0 < y1)
        {
            rect = Rect(x0, y0, x1, y1);
            return;
        }
        // A negative scale swaps the edges: a = -1 maps 0..10 to 0 and -10, which must be
        // reordered to keep xMin <= xMax.
        rect.xMin = std::fmin(x0, x1);
        rect.xMax = std::fmax(x0, x1);
        rect.yMin = std::fmin(y0, y1);
        rect.yMax = std::fmax(y0, y1);
        return;
    }
    Vertex2 corners[4] = {{rect.xMin, rect.yMin},
                          {rect.xMin, rect.yMax},
                          {rect.xMax, rect.yMin},
                          {rect.xMax, rect.yMax}};
    ApplyToPoints(corners, 4);
    // Starts from the first mapped corner and widens to the others, giving the upright box around
    // the turned rectangle, which can be larger than the rectangle itself.
    rect = Rect(corners[0].x, corners[0].y, corners[0].x, corners[0].y);
    for (int i = 1; i < 4; ++i)
    {
        rect.Union(corners[i]);
    }
}

void Matrix::ToGLMatrix(float out[16]) const
{
    Matrix m = *this;
    m.Materialize();
    // Column by column, with the offset in elements 12 and 13; z passes through unchanged.
    const float values[16] = {m.a, m.c, 0.f, 0.f, m.b,  m.d,  0.f, 0.f,
                              0.f, 0.f, 1.f, 0.f, m.tx, m.ty, 0.f, 1.f};
    for (int i = 0; i < 16; ++i)
    {
        out[i] = values[i];
    }
}

void Matrix::ToMat3(float out[9]) const
{
    Matrix m = *this;
    m.Materialize();
    // The same column order without z, so the offset sits in elements 6 and 7.
    const float values[9] = {m.a, m.c, 0.f, m.b, m.d, 0.f, m.tx, m.ty, 1.f};
    for (int i = 0; i < 9; ++i)
    {
        out[i] = values[i];
    }
}

bool Matrix::Equal(const Matrix& m1, const Matrix& m2)
{
    // A matrix equals itself even if it holds NaN; two separate ones with NaN in the same field do
    // not compare equal.
    if (&m1 == &m2)
    {
        return true;
    }
    return m1.a == m2.a && m1.b == m2.b && m1.tx == m2.tx && m1.c == m2.c && m1.d == m2.d &&
           m1.ty == m2.ty;
}

} // namespace Qel
