/*
 * Keeps a position, rotation and scale and builds their matrix lazily: setters clear flags, and
 * the next GetMatrix or GetMovedMatrix does the work. fValid covers the finished matrix, while
 * fBaseValid says the part before the position still holds, so a plain move costs little more than
 * two additions. GetMovedMatrix needs a base recorded by an earlier GetMatrix; CanMove tells when
 * it may be called.
 */
#include "Qel_Transform.hpp"

#include "Qel_MathConstants.hpp"
#include "Qel_Vertex2.hpp"

#include <cmath>

namespace Qel
{

Transform::Transform()
    : fX(0.f), fY(0.f), fRotation(0.f), fXScale(1.f), fYScale(1.f), fValid(true), fBaseValid(false),
      fBaseIsIdentity(false), fV1Compatibility(false), fExtra(nullptr), fBaseX(0.f), fBaseY(0.f)
{
}

Transform::~Transform()
{
    delete fExtra;
}

void Transform::Reset()
{
    fX = fY = fRotation = 0.f;
    fXScale = fYScale = 1.f;
    // This call clears fValid, so the flags are set after it. fBaseValid stays false because no
    // base is recorded for the identity matrix.
    SetExtraMatrix(nullptr);
    fMatrix.SetIdentity();
    fValid = true;
    fBaseValid = false;
}

void Transform::SetExtraMatrix(Matrix* matrix)
{
    if (matrix != fExtra)
    {
        delete fExtra;
        fExtra = matrix;
    }
    Invalidate();
}

void Transform::Translate(float dx, float dy)
{
    fX += dx;
    fY += dy;
    // fBaseValid is left alone: the position is applied last, so the matrix before it still holds.
    fValid = false;
}

float Transform::Rotate(float delta)
{
    fRotation += delta;
    Invalidate();
    return fRotation;
}

void Transform::Scale(float sx, float sy, bool isNewValue)
{
    if (isNewValue)
    {
        fXScale = sx;
        fYScale = sy;
    }
    else
    {
        fXScale *= sx;
        fYScale *= sy;
    }
    Invalidate();
}

void Transform::SetProperty(Property kind, float value)
{
    float* field = nullptr;
    switch (kind)
    {
    case kOriginX:
        field = &fX;
        break;
    case kOriginY:
        field = &fY;
        break;
    case kScaleX:
        field = &fXScale;
        break;
    case kScaleY:
        field = &fYScale;
        break;
    case kRotation:
        field = &fRotation;
        break;
    }
    if (!field)
    {
        return;
    }
    // A scale this close to 0 is refused and the old one kept, since a zero scale leaves a matrix
    // with no inverse.
    if ((kind == kScaleX || kind == kScaleY) && std::fabs(value) < kEpsilon)
    {
        return;
    }
    if (std::fabs(value - *field) < kEpsilon)
    {
        return;
    }
    *field = value;
    // A new position keeps the matrix before it.
    fValid = false;
    if (kind != kOriginX && kind != kOriginY)
    {
        fBaseValid = false;
    }
}

// Stores the value with no epsilon test, because SetProperty would drop the tiny corrections this
// is meant for. Scales are ignored.
void Transform::SettleProperty(Property kind, float value)
{
    switch (kind)
    {
    case kOriginX:
        fX = value;
        break;
    case kOriginY:
        fY = value;
        break;
    case kRotation:
        fRotation = value;
        fBaseValid = false;
        break;
    default:
        return;
    }
    fValid = false;
}

float Transform::GetProperty(Property kind) const
{
    switch (kind)
    {
    case kOriginX:
        return fX;
    case kOriginY:
        return fY;
    case kScaleX:
        return fXScale;
    case kScaleY:
        return fYScale;
    case kRotation:
        return fRotation;
    }
    return 0.f;
}

const Matrix& Transform::GetMatrix(const Vertex2* anchorOffset, const Vertex2* trimOffset) const
{
    // The offsets take no part in this test: after a change of offsets the cache must be
    // invalidated first, or the old matrix comes back.
    if (fValid)
    {
        return fMatrix;
    }
    Matrix m;
    if (anchorOffset)
    {
        m.Translate(anchorOffset->x, anchorOffset->y);
    }
    if (trimOffset)
    {
        m.Translate(-trimOffset->x, -trimOffset->y);
    }
    m.Scale(fXScale, fYScale);
    m.Rotate(fRotation);
    if (fExtra)
    {
        m.Concat(*fExtra);
    }
    float x = fX;
    float y = fY;
    if (fV1Compatibility && anchorOffset)
    {
        x -= anchorOffset->x;
        y -= anchorOffset->y;
    }
    if (trimOffset)
    {
        x += trimOffset->x;
        y += trimOffset->y;
    }
    fBaseIsIdentity = m.IsIdentity();
    fBaseX = m.tx;
    fBaseY = m.ty;
    // Offsets mixed into the position are not stored, so GetMovedMatrix could not add them again.
    // An anchor shift outside V1 mode is already inside the base.
    fBaseValid = !(fV1Compatibility && anchorOffset) && !trimOffset;
    m.Translate(x, y);
    fMatrix = m;
    fValid = true;
    return fMatrix;
}

const Matrix& Transform::GetMovedMatrix() const
{
    if (!fValid)
    {
        // Exactly what GetMatrix's last step does to the matrix before it.
        if (fBaseIsIdentity)
        {
            fMatrix = Matrix();
        }
        else
        {
            // With base x 3 and fX 10, tx was 13; after Translate(5, 0) it goes back to 3 and
            // becomes 18.
            fMatrix.tx = fBaseX;
            fMatrix.ty = fBaseY;
        }
        // Matrix::Translate, written out.
        if (fX != 0.f || fY != 0.f)
        {
            if (fMatrix.IsIdentity())
            {
                fMatrix = Matrix(1.f, 0.f, 0.f, 0.f, 1.f, 0.f);
            }
            fMatrix.tx += fX;
            fMatrix.ty += fY;
        }
        fValid = true;
    }
    return fMatrix;
}

} // namespace Qel
