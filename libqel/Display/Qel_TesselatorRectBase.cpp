/*
 * Stores a centred rectangle as half sizes, so full sizes are halved on the way in.
 */
#include "Qel_TesselatorRectBase.hpp"

#include "Qel_Rect.hpp"

namespace Qel
{

TesselatorRectBase::TesselatorRectBase(float width, float height)
    : fHalfWidth(width * 0.5f), fHalfHeight(height * 0.5f)
{
}

bool TesselatorRectBase::SetSelfBounds(float width, float height)
{
    // NaN passes this test too, since it compares false with everything.
    if (!(width < 0.f))
    {
        fHalfWidth = width * 0.5f;
    }
    if (!(height < 0.f))
    {
        fHalfHeight = height * 0.5f;
    }
    return true;
}

void TesselatorRectBase::GetSelfBoundsForAnchor(Rect& rect) const
{
    rect.Initialize(fHalfWidth, fHalfHeight);
}

} // namespace Qel
