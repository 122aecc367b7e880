/*
 * Declares the state behind the mapping between content units and screen pixels, the setters that
 * feed it and the conversions that read it. The setters for size, scale and alignment do not move
 * the origin, so Initialize, Preparing or UpdateOffsets has to run before conversions reflect
 * them. The scale is computed from the content size, which therefore has to be set first.
 */
#pragma once

#include "Qel_Rect.hpp"

#include <cstdint>

namespace Qel
{

class PlatformSurface;

// Content scaling: the content size scripts draw in, the screen size in
// pixels, the scale between them, orientation and alignment, and from these
// the content origin and the screen's rectangle in content coordinates.
class GPUStream
{
public:
    // Bits of fFlags, so the values have to be distinct powers of two.
    enum Flag : std::uint8_t
    {
        kInitialized = 0x01,
        kFlipY = 0x04,
        kFlipX = 0x08,
        kNoSwap = 0x10,
    };

    GPUStream();

    // surface may be null (no screen): the content size stands in for it.
    void Initialize(const PlatformSurface* surface, int orientation);
    // Runs Initialize again on content values that must already lie the way orientation says.
    void Reinitialize(const PlatformSurface* surface, int orientation);
    void Preparing();
    void UpdateOffsets(int renderedWidth, int renderedHeight);
    void SetContentOrientation(int orientation);

    void SetContentSize(int width, int height);
    void SetScaleMode(int mode, float screenWidth, float screenHeight);
    void UpdateContentScale(float screenWidth, float screenHeight);
    void SetAlignment(int xAlign, int yAlign);
    void SetFlag(Flag flag, bool value);
    bool IsFlag(Flag flag) const { return (fFlags & flag) != 0; }

    // Orientations 2 and 4 lie sideways; every other value counts as upright.
    static bool IsLandscape(int orientation) { return orientation == 2 || orientation == 4; }
    static bool IsLandscapeChange(int a, int b) { return IsLandscape(a) != IsLandscape(b); }

    int ContentWidth() const { return fContentWidth; }
    int ContentHeight() const { return fContentHeight; }
    int ScreenWidth() const { return fScreenWidth; }
    int ScreenHeight() const { return fScreenHeight; }
    int GetRenderedContentWidth() const { return fRenderedWidth; }
    int GetRenderedContentHeight() const { return fRenderedHeight; }
    float ViewableContentWidth() const;
    float ViewableContentHeight() const;
    float ActualContentWidth() const;
    float ActualContentHeight() const;
    float GetSx() const { return fSx; }
    float GetSy() const { return fSy; }
    float GetXOrigin() const { return fXOrigin; }
    float GetYOrigin() const { return fYOrigin; }
    int GetScaleMode() const { return fScaleMode; }
    const Rect& GetScreenContentBounds() const { return fScreenContentBounds; }
    int GetLaunchOrientation() const { return fLaunchOrientation; }
    int GetContentOrientation() const { return fContentOrientation; }
    int GetSurfaceOrientation() const { return fSurfaceOrientation; }
    int GetRelativeOrientation() const;
    int GetContentWidthInPixels() const;
    int GetContentHeightInPixels() const;

    void ContentToScreen(float& x, float& y) const;
    void ContentToScreen(float& x, float& y, float& w, float& h) const;
    void ContentToScreen(int& x, int& y) const;
    void ContentToScreen(int& x, int& y, int& w, int& h) const;
    void ContentToScreenTruncated(float& x, float& y, float& w, float& h) const;
    // Screen pixels to content units (touches).
    void ScreenToContent(float& x, float& y) const;

private:
    std::uint8_t fFlags;
    // -1 puts the content at the low edge, 0 in the middle and 1 at the high edge, in the axes of
    // the launch orientation once initialized.
    std::int8_t fXAlign;
    std::int8_t fYAlign;
    std::uint8_t fLaunchOrientation;
    std::uint8_t fContentOrientation;
    std::uint8_t fSurfaceOrientation;
    std::uint8_t fScaleMode;
    // Content units per pixel: 0.5 when 320 units span 640 pixels.
    float fSx;
    float fSy;
    // Pixels in the device's own order; not exchanged when the content turns.
    int fScreenWidth;
    int fScreenHeight;
    // -1 while no size is set, which makes Initialize take one from the screen.
    int fContentWidth;
    int fContentHeight;
    // Distance in content units from the screen's corner to content zero.
    float fXOrigin;
    float fYOrigin;
    Rect fScreenContentBounds;
    int fFrameBufferWidth;
    int fFrameBufferHeight;
    // The screen measured in content units, exchanged when the content turns.
    int fRenderedWidth;
    int fRenderedHeight;
};

} // namespace Qel
