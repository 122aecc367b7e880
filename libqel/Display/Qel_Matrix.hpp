#pragma once

#include <limits>

namespace Qel
{

class Geometry;
struct Rect;
struct Vertex2;

// 2-D affine matrix: x' = a x + b y + tx, y' = c x + d y + ty. An `a` of
// +infinity marks the identity without storing it, so that the common case
// (an untransformed object) skips every multiplication.
struct Matrix
{
    static constexpr float kIdentityMark = std::numeric_limits<float>::infinity();

    Matrix() : a(kIdentityMark), b(0.f), tx(0.f), c(0.f), d(1.f), ty(0.f) {}
    Matrix(float a_, float b_, float tx_, float c_, float d_, float ty_)
        : a(a_), b(b_), tx(tx_), c(c_), d(d_), ty(ty_)
    {
    }

    static const Matrix& Identity();

    bool IsIdentity() const { return a == kIdentityMark; }
    void SetIdentity() { a = kIdentityMark; }
    // Writes the explicit identity (1, 0, 0, 0, 1, 0) in place of the marker.
    void Materialize();

    void Assign(const Matrix& other) { *this = other; }
    void Translate(float dx, float dy);
    // Applies after the existing transform.
    void Scale(float sx, float sy);
    void Rotate(float degrees);
    // this becomes: this first, then other (other x this).
    void Concat(const Matrix& other);
    // this becomes: other first, then this (this x other); world = parent x local.
    void Prepend(const Matrix& other);
    void Invert(Matrix& out) const;

    void Apply(Vertex2& p) const;
    void ApplyToPoints(Vertex2* points, int n) const;
    void ApplyToGeometry(Geometry& geometry) const;
    void ApplyTranslation(Vertex2& p) const;
    void ApplyToLength(float& length) const;
    void ApplyToRect(Rect& rect) const;

    // Column-major 4 x 4 and 3 x 3 forms for uniforms.
    void ToGLMatrix(float out[16]) const;
    void ToMat3(float out[9]) const;

    static bool Equal(const Matrix& m1, const Matrix& m2);

    float a;
    float b;
    float tx;
    float c;
    float d;
    float ty;
};

} // namespace Qel
