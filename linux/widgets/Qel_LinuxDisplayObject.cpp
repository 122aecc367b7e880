/*
 * Keeps the overlay's view of a native object in step with the display tree. Initialize registers
 * the object once, Prepare turns its matrix into a pixel centre and a 2x2 transform, and
 * GetPlacement hands these out together with the frame size. The content scale from
 * InitializeContentScale has to be in place before sizes are converted to pixels. A change of
 * position, visibility or alpha invalidates the overlay as a whole, while a change of size or
 * background also asks for a new picture of this item.
 */
#include "widgets/Qel_LinuxDisplayObject.hpp"

#include "Qel_Display.hpp"
#include "Qel_GroupObject.hpp"
#include "Qel_Scene.hpp"
#include "Qel_StageObject.hpp"

#include <lua.hpp>

#include <cfloat>
#include <cmath>
#include <cstring>

namespace Qel
{

// Bounds of 10..110 by 20..60 move the object to (60, 40) and leave self bounds of -50..50 by
// -20..20. Empty bounds put it at their top left corner with no size.
LinuxDisplayObject::LinuxDisplayObject(const Rect& bounds, OverlayLayer& overlay)
    : fOverlay(overlay), fSelfBounds(bounds)
{
    if (bounds.IsEmpty())
    {
        Translate(bounds.xMin, bounds.yMin);
        fSelfBounds = Rect(0.f, 0.f, 0.f, 0.f);
        return;
    }
    const float w = bounds.xMax - bounds.xMin;
    const float h = bounds.yMax - bounds.yMin;
    Translate(bounds.xMin + w / 2.f, bounds.yMin + h / 2.f);
    fSelfBounds = Rect(-w / 2.f, -h / 2.f, w / 2.f, h / 2.f);
}

LinuxDisplayObject::~LinuxDisplayObject()
{
    // The overlay was given this pointer in Initialize; an object that never got that far has
    // nothing to take out.
    if (fHasView)
    {
        fOverlay.RemoveItem(this);
    }
}

void LinuxDisplayObject::Prepare(const Display& display)
{
    PlatformDisplayObject::Prepare(display);
    const Matrix& m = GetSrcToDstMatrix();
    float ox = 0.f, oy = 0.f;
    GetContentOrigin(ox, oy);
    // For an identity matrix the components are written out here instead of being read from it.
    const bool identity = m.IsIdentity();
    const float tx = identity ? 0.f : m.tx;
    const float ty = identity ? 0.f : m.ty;
    const float cx = (tx + ox) * fContentToScreenSx;
    const float cy = (ty + oy) * fContentToScreenSy;
    const float a = identity ? 1.f : m.a;
    const float b = identity ? 0.f : m.b;
    const float c = identity ? 0.f : m.c;
    const float d = identity ? 1.f : m.d;
    // Exact comparison is enough: an object at rest yields the same numbers again and causes no
    // redraw.
    if (cx != fCenterX || cy != fCenterY || a != fA || b != fB || c != fC || d != fD)
    {
        fCenterX = cx;
        fCenterY = cy;
        fA = a;
        fB = b;
        fC = c;
        fD = d;
        fOverlay.Invalidate();
    }
}

void LinuxDisplayObject::Draw(Renderer&) const {}

void LinuxDisplayObject::GetSelfBounds(Rect& rect) const
{
    rect = fSelfBounds;
}

void LinuxDisplayObject::DidMoveOffscreen()
{
    PlatformDisplayObject::DidMoveOffscreen();
    // The script's own setting is parked here while the view is forced hidden, and
    // WillMoveOnscreen puts it back.
    fWasHidden = fViewHidden;
    fViewHidden = true;
    fOverlay.Invalidate();
}

void LinuxDisplayObject::WillMoveOnscreen()
{
    PlatformDisplayObject::WillMoveOnscreen();
    fViewHidden = fWasHidden;
    fWasHidden = false;
    fOverlay.Invalidate();
}

void LinuxDisplayObject::SetSelfBounds(float width, float height)
{
    // A size that is not a finite number keeps the one the object has.
    if (!std::isfinite(width) || !std::isfinite(height) ||
        !std::isfinite(width * fContentToScreenSx) || !std::isfinite(height * fContentToScreenSy))
    {
        return;
    }
    // A negative size leaves that dimension alone. The other one is recovered from the pixel
    // frame: a frame height of 80 at scale 2 gives 40 content units. The new frame width is stored
    // before the height branch runs, so that branch already sees it.
    if (width >= 0.f)
    {
        const float h = fContentToScreenSy != 0.f ? fFrameHeight / fContentToScreenSy : 0.f;
        fSelfBounds = Rect(-width / 2.f, -h / 2.f, width / 2.f, h / 2.f);
        Invalidate(kTransformedFlags);
        fFrameWidth = width * fContentToScreenSx;
    }
    if (height >= 0.f)
    {
        const float w = fContentToScreenSx != 0.f ? fFrameWidth / fContentToScreenSx : 0.f;
        fSelfBounds = Rect(-w / 2.f, -height / 2.f, w / 2.f, height / 2.f);
        Invalidate(kTransformedFlags);
        fFrameHeight = height * fContentToScreenSy;
    }
    InvalidateView();
}

void LinuxDisplayObject::InitializeContentScale(const Display& display)
{
    PlatformDisplayObject::InitializeContentScale(display);
    fContentToScreenSx = GetInverseScaleX();
    fContentToScreenSy = GetInverseScaleY();
}

bool LinuxDisplayObject::Initialize()
{
    if (!fHasView)
    {
        BuildStageBounds();
        Rect screen;
        GetScreenBounds(screen);
        // An empty rectangle leaves the frame at its present size, and the view is still added.
        if (screen.NotEmpty())
        {
            fFrameWidth = screen.xMax - screen.xMin;
            fFrameHeight = screen.yMax - screen.yMin;
        }
        fHasView = true;
        fOverlay.AddItem(this);
    }
    return true;
}

int LinuxDisplayObject::ValueForKey(lua_State* L, const char* key) const
{
    if (!std::strcmp(key, "isVisible"))
    {
        lua_pushboolean(L, fViewHidden ? 0 : 1);
        return 1;
    }
    if (!std::strcmp(key, "alpha"))
    {
        lua_pushnumber(L, fViewAlpha);
        return 1;
    }
    if (!std::strcmp(key, "hasBackground"))
    {
        lua_pushboolean(L, fBackground ? 1 : 0);
        return 1;
    }
    return 0;
}

bool LinuxDisplayObject::SetValueForKey(lua_State* L, const char* key, int valueIndex)
{
    if (!std::strcmp(key, "isVisible"))
    {
        const bool hidden = !lua_toboolean(L, valueIndex);
        if (IsOffScreen())
        {
            fWasHidden = hidden; // shown again as the script left it
        }
        else
        {
            fViewHidden = hidden;
        }
        fOverlay.Invalidate();
        return true;
    }
    if (!std::strcmp(key, "alpha"))
    {
        const double value = lua_tonumber(L, valueIndex);
        // NaN counts as opaque; other values are clamped, so 1.5 becomes 1 and -2 becomes 0.
        fViewAlpha = float(std::isnan(value) ? 1.0 : std::fmin(1.0, std::fmax(0.0, value)));
        fOverlay.Invalidate();
        return true;
    }
    if (!std::strcmp(key, "hasBackground"))
    {
        SetBackground(lua_toboolean(L, valueIndex) != 0);
        return true;
    }
    return false;
}

void LinuxDisplayObject::SetBackground(bool on)
{
    fBackground = on;
    InvalidateView();
}

bool LinuxDisplayObject::GetPlacement(Placement& out) const
{
    const StageObject* stage = GetStage();
    // An object on a stage other than the current one stays registered but is not placed.
    if (!fHasView || fViewHidden || !stage || stage != &stage->GetScene().CurrentStage())
    {
        return false;
    }
    // A hidden group hides what it holds.
    for (const DisplayObject* o = this; o; o = o->GetParent())
    {
        if (!o->IsVisible())
        {
            return false;
        }
    }
    out.centerX = fCenterX;
    out.centerY = fCenterY;
    out.width = fFrameWidth;
    out.height = fFrameHeight;
    out.a = fA;
    out.b = fB;
    out.c = fC;
    out.d = fD;
    out.alpha = fViewAlpha;
    return true;
}

void LinuxDisplayObject::Paint(OverlayImage& image)
{
    if (fBackground)
    {
        image.Clear(MakeOverlayColor(255, 255, 255));
    }
}

} // namespace Qel
