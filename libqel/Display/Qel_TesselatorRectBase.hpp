#pragma once

#include "Qel_TesselatorShape.hpp"

namespace Qel
{

// Rectangles (plain and with curved corners): a centred box of half sizes
// that can be resized.
class TesselatorRectBase : public TesselatorShape
{
public:
    TesselatorRectBase(float width, float height);

    // Each size that is not negative is stored; always accepted.
    bool SetSelfBounds(float width, float height) override;
    // The box alone, whatever the corners do.
    virtual void GetSelfBoundsForAnchor(Rect& rect) const;

    float GetWidth() const { return 2.f * fHalfWidth; }
    float GetHeight() const { return 2.f * fHalfHeight; }
    float GetHalfWidth() const { return fHalfWidth; }
    float GetHalfHeight() const { return fHalfHeight; }
    // No checks: scripts may set negative sizes through the path.
    void SetHalfWidth(float value) { fHalfWidth = value; }
    void SetHalfHeight(float value) { fHalfHeight = value; }

protected:
    float fHalfWidth;
    float fHalfHeight;
};

} // namespace Qel
