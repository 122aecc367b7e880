#pragma once

#include "Qel_Matrix.hpp"

#include <cstdint>

namespace Qel
{

struct Vertex2;

// Local position, rotation (degrees) and scale with the matrix they make,
// cached until one of them changes.
class Transform
{
public:
    enum Property
    {
        kOriginX = 0,
        kOriginY,
        kScaleX,
        kScaleY,
        kRotation,
    };

    Transform();
    ~Transform();
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    void Reset();
    // Takes ownership of matrix (null drops the current one).
    void SetExtraMatrix(Matrix* matrix);
    const Matrix* GetExtraMatrix() const { return fExtra; }

    void Translate(float dx, float dy);
    float Rotate(float delta);
    void Scale(float sx, float sy, bool isNewValue);
    void SetProperty(Property kind, float value);
    float GetProperty(Property kind) const;

    void Invalidate() { fValid = false; }
    bool IsValid() const { return fValid; }
    bool IsIdentity() const { return fValid && fMatrix.IsIdentity(); }
    void SetV1Compatibility(bool value) { fV1Compatibility = value; }
    bool IsV1Compatibility() const { return fV1Compatibility; }

    // Anchor shift, trim shift, scale, rotation, extra matrix, position.
    const Matrix& GetMatrix(const Vertex2* anchorOffset, const Vertex2* trimOffset) const;

    float GetX() const { return fX; }
    float GetY() const { return fY; }
    float GetRotation() const { return fRotation; }
    float GetXScale() const { return fXScale; }
    float GetYScale() const { return fYScale; }

private:
    mutable Matrix fMatrix;
    float fX;
    float fY;
    float fRotation;
    float fXScale;
    float fYScale;
    Matrix* fExtra;
    mutable bool fValid;
    bool fV1Compatibility;
};

} // namespace Qel
