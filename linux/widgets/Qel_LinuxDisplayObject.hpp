#pragma once

#include "Qel_PlatformDisplayObject.hpp"
#include "Qel_Rect.hpp"
#include "widgets/Qel_OverlayLayer.hpp"

namespace Qel
{

// The Linux half of every native object: the object's "view" is an item of
// the overlay layer, drawn at the object's screen rectangle with its world
// transform. Self bounds are centred on the origin, so the object's position
// is the centre of what is drawn.
class LinuxDisplayObject : public PlatformDisplayObject, public MOverlayItem
{
public:
    // `bounds` in content units; the object moves to their centre.
    LinuxDisplayObject(const Rect& bounds, OverlayLayer& overlay);
    ~LinuxDisplayObject() override;

    // DisplayObject
    void Prepare(const Display& display) override;
    void Draw(Renderer& renderer) const override;
    void GetSelfBounds(Rect& rect) const override;
    void DidMoveOffscreen() override;
    void WillMoveOnscreen() override;
    void SetSelfBounds(float width, float height) override;

    // PlatformDisplayObject
    void InitializeContentScale(const Display& display) override;
    // Puts the view on the overlay, at the object's screen bounds.
    bool Initialize() override;

    // MNativeProperties: isVisible, alpha and hasBackground.
    int ValueForKey(lua_State* L, const char* key) const override;
    bool SetValueForKey(lua_State* L, const char* key, int valueIndex) override;

    // MOverlayItem
    bool GetPlacement(Placement& out) const override;
    void Paint(OverlayImage& image) override;

    bool HasView() const { return fHasView; }
    bool IsViewHidden() const { return fViewHidden; }
    float GetViewAlpha() const { return fViewAlpha; }
    bool HasBackgroundColor() const { return fBackground; }
    // The view's frame size in pixels.
    float FrameWidth() const { return fFrameWidth; }
    float FrameHeight() const { return fFrameHeight; }
    float ContentToScreenSx() const { return fContentToScreenSx; }
    float ContentToScreenSy() const { return fContentToScreenSy; }
    OverlayLayer& Overlay() const { return fOverlay; }
    // Repaints the view's picture before the next frame.
    void InvalidateView() { fOverlay.Invalidate(this); }

protected:
    void SetBackground(bool on);

private:
    OverlayLayer& fOverlay;
    Rect fSelfBounds;
    bool fHasView = false;
    bool fViewHidden = false;
    bool fWasHidden = false;
    bool fBackground = true;
    float fViewAlpha = 1.f;
    float fFrameWidth = 0.f;
    float fFrameHeight = 0.f;
    float fContentToScreenSx = 1.f;
    float fContentToScreenSy = 1.f;
    // Placement from the last Prepare.
    float fCenterX = 0.f;
    float fCenterY = 0.f;
    float fA = 1.f, fB = 0.f, fC = 0.f, fD = 1.f;
};

} // namespace Qel
