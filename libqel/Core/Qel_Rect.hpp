#pragma once

#include "Qel_Vertex2.hpp"

namespace Qel
{

// A float rectangle; xMin = 2^31 marks it empty, and then the other three
// fields mean nothing. (0, 0, 0, 0) is a valid zero-area rectangle.
struct Rect
{
    static constexpr float kEmptyMark = 2147483648.0f;

    Rect() : xMin(kEmptyMark), yMin(0.f), xMax(0.f), yMax(0.f) {}
    Rect(float x0, float y0, float x1, float y1) : xMin(x0), yMin(y0), xMax(x1), yMax(y1) {}

    static const Rect& Zero();

    void SetEmpty() { xMin = kEmptyMark; }
    bool NotEmpty() const { return xMin != kEmptyMark; }
    bool IsEmpty() const { return xMin == kEmptyMark; }
    bool IsDegenerate() const { return xMin == xMax || yMin == yMax; }

    void Initialize(float halfWidth, float halfHeight);
    void Initialize(const Vertex2& center, float width, float height);

    float Width() const { return xMax - xMin; }
    float Height() const { return yMax - yMin; }

    Rect Inflate(float d) const;
    void Translate(float dx, float dy);
    void Scale(float sx, float sy);
    void Union(const Vertex2& point);
    void Union(const Rect& other);
    void Intersect(const Rect& other);
    bool Intersects(const Rect& other) const;
    bool Contains(const Rect& other) const;
    bool ContainsInterior(float x, float y) const;
    bool HitTest(float x, float y) const;
    Vertex2 GetCenter() const;
    void MoveCenterToOrigin();
    // Strip order: (xMin, yMin), (xMin, yMax), (xMax, yMin), (xMax, yMax).
    void ToQuad(Vertex2 quad[4]) const;

    float xMin;
    float yMin;
    float xMax;
    float yMax;
};

} // namespace Qel
