/*
 * Holds the fill and stroke paints of a closed shape and records which vertex data is stale. The
 * setters replace a paint, release the proxy that stood for the old one and pass the path's
 * observer on to the new one. Paint and color updates run through both paints into render data;
 * the stroke takes part only while the owner has lent its own.
 */
#include "Qel_ClosedPath.hpp"

#include "Qel_Paint.hpp"

namespace Qel
{

namespace
{

// The alpha is the top byte of the color: 0x80FF0000 gives 0x80 and is visible, 0x00FF0000 gives 0
// and is not.
bool IsColorVisible(const Paint* paint)
{
    return paint && (paint->GetColor() >> 24) != 0;
}

} // namespace

ClosedPath::ClosedPath()
    : fFill(nullptr), fStroke(nullptr), fFillProxy(nullptr), fStrokeProxy(nullptr),
      fStrokeData(nullptr), fPathProperties(0), fPathDirty(kFillSource), fInnerStrokeWidth(0),
      fOuterStrokeWidth(0)
{
}

ClosedPath::~ClosedPath()
{
    // Proxies go before the paints they stand for.
    ReleasePaintProxy(fFillProxy);
    ReleasePaintProxy(fStrokeProxy);
    delete fStroke;
    if (!IsProperty(kIsFillBorrowed))
    {
        delete fFill;
    }
}

void ClosedPath::SetObserver(MPaintObserver* observer)
{
    DisplayPath::SetObserver(observer);
    if (fFill)
    {
        fFill->SetObserver(observer);
    }
    if (fStroke)
    {
        fStroke->SetObserver(observer);
    }
}

void ClosedPath::SetProperty(Properties p, bool value)
{
    fPathProperties =
        value ? std::uint8_t(fPathProperties | p) : std::uint8_t(fPathProperties & ~p);
}

void ClosedPath::SetFill(Paint* paint)
{
    if (IsProperty(kIsFillLocked))
    {
        // A refused paint would have no owner, so it is deleted, unless it is the locked fill
        // itself.
        if (paint != fFill)
        {
            delete paint;
        }
        return;
    }
    if (paint == fFill)
    {
        // Without this test, setting the same paint again would delete it and then keep the dead
        // pointer.
        return;
    }
    ReleasePaintProxy(fFillProxy);
    if (!fFill)
    {
        // Only going from no fill to a fill makes the geometry stale; swapping one paint for
        // another keeps the cached vertices.
        Invalidate(kFillSource | kFillTextureSource);
    }
    else if (!IsProperty(kIsFillBorrowed))
    {
        delete fFill;
    }
    fFill = paint;
    if (fFill)
    {
        fFill->SetObserver(fObserver);
    }
}

void ClosedPath::SetStroke(Paint* paint)
{
    if (paint == fStroke)
    {
        return;
    }
    ReleasePaintProxy(fStrokeProxy);
    if (!fStroke)
    {
        Invalidate(kStrokeSource | kStrokeTextureSource);
    }
    else
    {
        delete fStroke;
    }
    fStroke = paint;
    if (fStroke)
    {
        fStroke->SetObserver(fObserver);
    }
}

void ClosedPath::SwapFill(ClosedPath& other)
{
    // Both paints change owner, so neither path may keep a proxy to the paint it gives away.
    ReleasePaintProxy(fFillProxy);
    ReleasePaintProxy(other.fFillProxy);
    Paint* mine = fFill;
    fFill = other.fFill;
    other.fFill = mine;
    if (fFill)
    {
        fFill->SetObserver(fObserver);
    }
    if (other.fFill)
    {
        other.fFill->SetObserver(other.fObserver);
    }
    Invalidate(kFillSource);
}

void ClosedPath::SetInnerStrokeWidth(std::uint8_t width)
{
    fInnerStrokeWidth = width;
    Invalidate(kStrokeSource);
}

void ClosedPath::SetOuterStrokeWidth(std::uint8_t width)
{
    fOuterStrokeWidth = width;
    Invalidate(kStrokeSource);
}

bool ClosedPath::IsFillVisible() const
{
    return IsColorVisible(fFill);
}

bool ClosedPath::IsStrokeVisible() const
{
    // An opaque stroke paint with both widths 0 still draws nothing.
    return IsColorVisible(fStroke) && GetStrokeWidth() != 0;
}

void ClosedPath::UpdatePaint(RenderData& fillData)
{
    if (fFill)
    {
        fFill->UpdatePaint(fillData);
    }
    if (fStroke && fStrokeData)
    {
        fStroke->UpdatePaint(*fStrokeData);
    }
}

void ClosedPath::UpdateColor(RenderData& fillData, std::uint8_t alpha)
{
    if (fFill)
    {
        fFill->UpdateColor(fillData, alpha);
    }
    if (fStroke && fStrokeData)
    {
        fStroke->UpdateColor(*fStrokeData, alpha);
    }
}

void ClosedPath::UpdatePaintChanges()
{
    // The paint's flag is only read here, not cleared.
    if (fFill && fFill->IsDirty(Paint::kTextureTransformFlag))
    {
        Invalidate(kFillTextureSource);
    }
    if (fStroke && fStroke->IsDirty(Paint::kTextureTransformFlag))
    {
        Invalidate(kStrokeTextureSource);
    }
}

void ClosedPath::Translate(float dx, float dy)
{
    if (fFill)
    {
        fFill->Translate(dx, dy);
    }
    if (fStroke)
    {
        fStroke->Translate(dx, dy);
    }
}

bool ClosedPath::SetSelfBounds(float, float)
{
    // A plain closed path has no size to set and answers false; subclasses with a size override
    // this.
    return false;
}

} // namespace Qel
