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
    // Puts value in place of the position or rotation a move or turn has
    // just reached by adding a difference, which in float can miss it.
    void SettleProperty(Property kind, float value);
    float GetProperty(Property kind) const;

    void Invalidate()
    {
        fValid = false;
        fBaseValid = false;
    }
    bool IsValid() const { return fValid; }
    bool IsIdentity() const { return fValid && fMatrix.IsIdentity(); }
    void SetV1Compatibility(bool value)
    {
        fV1Compatibility = value;
        fBaseValid = false;
    }
    bool IsV1Compatibility() const { return fV1Compatibility; }

    // Anchor shift, trim shift, scale, rotation, extra matrix, position.
    const Matrix& GetMatrix(const Vertex2* anchorOffset, const Vertex2* trimOffset) const;
    // Whether the matrix is current or only the position moved since it was
    // made without position offsets: GetMovedMatrix then needs no offsets.
    bool CanMove() const { return fValid || fBaseValid; }
    // The matrix with the current position, computed exactly as GetMatrix
    // would (valid only when CanMove).
    const Matrix& GetMovedMatrix() const;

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
    mutable bool fValid;
    mutable bool fBaseValid;
    mutable bool fBaseIsIdentity;
    bool fV1Compatibility;
    Matrix* fExtra;
    // The matrix's translation before the position was applied (it differs
    // from the matrix only there), kept while only the position changes;
    // valid only when the position had no offsets.
    mutable float fBaseX;
    mutable float fBaseY;
};

} // namespace Qel
