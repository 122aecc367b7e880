/*
 * Works out how content units map to screen pixels and converts points and sizes between them.
 * Content size, alignment and scale are set first; Initialize then settles them for the launch
 * orientation and derives the rendered size, which is the screen measured in content units.
 * UpdateOffsets turns that size and the alignment into the origin and the visible rectangle. The
 * conversions use only the origin and the two scales, which are content units per pixel, so going
 * to the screen divides and coming back multiplies.
 */
#include "Qel_GPUStream.hpp"

#include "Qel_DeviceOrientation.hpp"
#include "Qel_Display.hpp"
#include "Qel_MathConstants.hpp"
#include "Qel_PlatformSurface.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Qel
{

namespace
{
constexpr int kDefaultWidth = 320;
constexpr int kDefaultHeight = 480;
} // namespace

GPUStream::GPUStream()
    : fFlags(0), fXAlign(0), fYAlign(0), fLaunchOrientation(1), fContentOrientation(1),
      fSurfaceOrientation(1), fScaleMode(0), fSx(1.f), fSy(1.f), fScreenWidth(0), fScreenHeight(0),
      fContentWidth(-1), fContentHeight(-1), fXOrigin(0.f), fYOrigin(0.f), fFrameBufferWidth(0),
      fFrameBufferHeight(0), fRenderedWidth(0), fRenderedHeight(0)
{
}

void GPUStream::Initialize(const PlatformSurface* surface, int orientation)
{
    if (IsFlag(kInitialized))
    {
        return;
    }
    fFlags |= kInitialized;
    if (surface)
    {
        fScreenWidth = surface->DeviceWidth();
        fScreenHeight = surface->DeviceHeight();
    }
    else
    {
        fScreenWidth = fContentWidth > 0 ? fContentWidth : kDefaultWidth;
        fScreenHeight = fContentHeight > 0 ? fContentHeight : kDefaultHeight;
    }
    // One unset dimension is enough to replace both. Adaptive mode takes the size in points, the
    // others take it in pixels.
    if (fContentWidth < 0 || fContentHeight < 0)
    {
        if (surface && fScaleMode == Display::kAdaptive)
        {
            fContentWidth = surface->DeviceWidthInPoints();
            fContentHeight = surface->DeviceHeightInPoints();
        }
        else
        {
            fContentWidth = fScreenWidth;
            fContentHeight = fScreenHeight;
        }
    }
    // Content size, scales and alignment describe the upright screen until now; a landscape launch
    // turns them once, so 320 by 480 becomes 480 by 320. Under kNoSwap they are already turned.
    if (IsLandscape(orientation) && !IsFlag(kNoSwap))
    {
        std::swap(fContentWidth, fContentHeight);
        std::swap(fSx, fSy);
        std::swap(fXAlign, fYAlign);
    }
    fLaunchOrientation = static_cast<std::uint8_t>(orientation);
    fContentOrientation = static_cast<std::uint8_t>(orientation);
    fSurfaceOrientation = static_cast<std::uint8_t>(surface ? surface->GetOrientation() : 1);

    fFrameBufferWidth = surface ? surface->Width() : fScreenWidth;
    fFrameBufferHeight = surface ? surface->Height() : fScreenHeight;
    // Local copies are turned, so that fScreenWidth and fScreenHeight keep the device's own order.
    int screenW = fScreenWidth;
    int screenH = fScreenHeight;
    if (IsLandscape(orientation))
    {
        std::swap(screenW, screenH);
    }
    // At scale 1 the pixel count is kept exactly; otherwise the product is cut toward zero, so 641
    // pixels at 0.5 give 320.
    fRenderedWidth = std::fabs(fSx - 1.f) < kEpsilon
                         ? screenW
                         : static_cast<int>(fSx * static_cast<float>(screenW));
    fRenderedHeight = std::fabs(fSy - 1.f) < kEpsilon
                          ? screenH
                          : static_cast<int>(fSy * static_cast<float>(screenH));
    UpdateOffsets(fRenderedWidth, fRenderedHeight);
}

void GPUStream::Reinitialize(const PlatformSurface* surface, int orientation)
{
    // Initialize returns at once while kInitialized is set, so that bit is cleared first. kNoSwap
    // keeps the content values from being turned a second time, and is clear afterwards whatever
    // it was before.
    fFlags |= kNoSwap;
    fFlags &= static_cast<std::uint8_t>(~kInitialized);
    Initialize(surface, orientation);
    fFlags &= static_cast<std::uint8_t>(~kNoSwap);
}

void GPUStream::Preparing()
{
    if (IsFlag(kInitialized))
    {
        // Picks up an alignment or content size set since the last call, as those setters leave
        // the origin alone.
        UpdateOffsets(fRenderedWidth, fRenderedHeight);
    }
}

void GPUStream::UpdateOffsets(int rw, int rh)
{
    int xAlign = fXAlign;
    int yAlign = fYAlign;
    // Alignment is held in the axes of the launch orientation, so the local copies are exchanged
    // while the content lies the other way.
    if (IsLandscapeChange(fLaunchOrientation, fContentOrientation))
    {
        std::swap(xAlign, yAlign);
    }
    auto offset = [](int align, int rendered, int content) -> float
    {
        switch (align)
        {
        case -1:
            return -static_cast<float>(rendered) / 2.f;
        case 0:
            return -static_cast<float>(content) / 2.f;
        case 1:
            return static_cast<float>(rendered) / 2.f - static_cast<float>(content);
        default:
            return 0.f;
        }
    };
    // With 360 rendered and 320 content units, align -1 gives origin 0, align 0 gives 20 and align
    // 1 gives 40. In the middle case the visible rectangle then runs from -20 to 340.
    fXOrigin = static_cast<float>(rw) / 2.f + offset(xAlign, rw, fContentWidth);
    fYOrigin = static_cast<float>(rh) / 2.f + offset(yAlign, rh, fContentHeight);
    fScreenContentBounds = Rect(-fXOrigin, -fYOrigin, static_cast<float>(rw) - fXOrigin,
                                static_cast<float>(rh) - fYOrigin);
}

void GPUStream::SetContentOrientation(int orientation)
{
    if (orientation == fContentOrientation)
    {
        return;
    }
    // Has to be worked out before the field is overwritten. Going from 1 to 3 crosses nothing and
    // keeps the sizes; going from 1 to 2 exchanges them and the scales.
    const bool crosses = IsLandscapeChange(orientation, fContentOrientation);
    fContentOrientation = static_cast<std::uint8_t>(orientation);
    if (crosses)
    {
        std::swap(fRenderedWidth, fRenderedHeight);
        std::swap(fContentWidth, fContentHeight);
        std::swap(fSx, fSy);
    }
    UpdateOffsets(fRenderedWidth, fRenderedHeight);
}

void GPUStream::SetContentSize(int width, int height)
{
    // Scale and origin stay as they were until UpdateContentScale and then UpdateOffsets run.
    fContentWidth = width;
    fContentHeight = height;
}

void GPUStream::SetScaleMode(int mode, float screenWidth, float screenHeight)
{
    fScaleMode = static_cast<std::uint8_t>(mode);
    UpdateContentScale(screenWidth, screenHeight);
}

void GPUStream::UpdateContentScale(float screenWidth, float screenHeight)
{
    Display::ComputeContentScale(static_cast<float>(fContentWidth),
                                 static_cast<float>(fContentHeight), fScaleMode, screenWidth,
                                 screenHeight, fSx, fSy);
}

void GPUStream::SetAlignment(int xAlign, int yAlign)
{
    fXAlign = static_cast<std::int8_t>(xAlign);
    fYAlign = static_cast<std::int8_t>(yAlign);
}

void GPUStream::SetFlag(Flag flag, bool value)
{
    if (value)
    {
        fFlags |= flag;
    }
    else
    {
        fFlags &= static_cast<std::uint8_t>(~flag);
    }
}

float GPUStream::ViewableContentWidth() const
{
    return static_cast<float>(std::min(fContentWidth, fRenderedWidth));
}

float GPUStream::ViewableContentHeight() const
{
    return static_cast<float>(std::min(fContentHeight, fRenderedHeight));
}

float GPUStream::ActualContentWidth() const
{
    switch (fScaleMode)
    {
    case Display::kZoomEven:
        return ViewableContentWidth();
    case Display::kZoomStretch:
    case Display::kAdaptive:
        return static_cast<float>(fContentWidth);
    case Display::kLetterbox:
        // The screen size is kept in the device's own order, so in landscape the content's width
        // runs along fScreenHeight.
        return IsLandscape(fContentOrientation) ? static_cast<float>(fScreenHeight) * fSy
                                                : static_cast<float>(fScreenWidth) * fSx;
    default:
        return static_cast<float>(fScreenWidth);
    }
}

float GPUStream::ActualContentHeight() const
{
    switch (fScaleMode)
    {
    case Display::kZoomEven:
        return ViewableContentHeight();
    case Display::kZoomStretch:
    case Display::kAdaptive:
        return static_cast<float>(fContentHeight);
    case Display::kLetterbox:
        return IsLandscape(fContentOrientation) ? static_cast<float>(fScreenWidth) * fSx
                                                : static_cast<float>(fScreenHeight) * fSy;
    default:
        return static_cast<float>(fScreenHeight);
    }
}

int GPUStream::GetRelativeOrientation() const
{
    return DeviceOrientation::GetRelativeOrientation(fContentOrientation, fSurfaceOrientation);
}

int GPUStream::GetContentWidthInPixels() const
{
    // The origin counts twice, as a margin on both sides: 20 + 320 + 20 units at 0.5 units per
    // pixel are 720 pixels.
    return static_cast<int>((2.f * fXOrigin + static_cast<float>(fContentWidth)) / fSx + 0.5f);
}

int GPUStream::GetContentHeightInPixels() const
{
    return static_cast<int>((2.f * fYOrigin + static_cast<float>(fContentHeight)) / fSy + 0.5f);
}

void GPUStream::ContentToScreen(float& x, float& y) const
{
    // The origin is in content units, so it is added before the division: x 0 with origin 20 and
    // scale 0.5 lands on pixel 40.
    x = (x + fXOrigin) / fSx;
    y = (y + fYOrigin) / fSy;
}

void GPUStream::ContentToScreen(float& x, float& y, float& w, float& h) const
{
    ContentToScreen(x, y);
    w /= fSx;
    h /= fSy;
}

void GPUStream::ContentToScreen(int& x, int& y) const
{
    float fx = static_cast<float>(x);
    float fy = static_cast<float>(y);
    ContentToScreen(fx, fy);
    x = static_cast<int>(fx + 0.5f);
    y = static_cast<int>(fy + 0.5f);
}

void GPUStream::ContentToScreen(int& x, int& y, int& w, int& h) const
{
    float fx = static_cast<float>(x);
    float fy = static_cast<float>(y);
    float fw = static_cast<float>(w);
    float fh = static_cast<float>(h);
    ContentToScreen(fx, fy, fw, fh);
    // Position and size are rounded separately, so their sum can differ from the rounded far edge:
    // with origin 0 and scale 0.6, x 1 and w 1 become 2 and 2, while an edge at 2 becomes 3.
    x = static_cast<int>(fx + 0.5f);
    y = static_cast<int>(fy + 0.5f);
    w = static_cast<int>(fw + 0.5f);
    h = static_cast<int>(fh + 0.5f);
}

void GPUStream::ContentToScreenTruncated(float& x, float& y, float& w, float& h) const
{
    // The position is cut to a whole unit before scaling and to a whole pixel after it: 10.7 with
    // origin 20 and scale 0.5 gives 60.
    x = std::trunc((fXOrigin + std::trunc(x)) / fSx);
    y = std::trunc((fYOrigin + std::trunc(y)) / fSy);
    w = std::trunc(w / fSx);
    h = std::trunc(h / fSy);
}

void GPUStream::ScreenToContent(float& x, float& y) const
{
    // Exact reverse order of ContentToScreen: pixel 40 at scale 0.5 with origin 20 comes back as
    // 0.
    x = x * fSx - fXOrigin;
    y = y * fSy - fYOrigin;
}

} // namespace Qel
