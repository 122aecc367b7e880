/*
 * Gives the display defaults their starting values: an opaque black background, opaque white fill,
 * stroke, text and lines, and an anchor in the middle.
 */
#include "Qel_DisplayDefaults.hpp"

namespace Qel
{

// fTimeTransform is absent from the list, so its own default constructor sets it up. Depth and
// stencil start disabled, yet their clear values are already set, to 1 and 0.
DisplayDefaults::DisplayDefaults()
    : fBackgroundColor(kOpaqueBlack), fFillColor(kOpaqueWhite), fStrokeColor(kOpaqueWhite),
      fTextColor(kOpaqueWhite), fLineColor(kOpaqueWhite), fAnchorX(0.5f), fAnchorY(0.5f),
      fMagFilter(0), fMinFilter(0), fWrapX(0), fWrapY(0), fEmitterMapping(0),
      fV1Compatibility(false), fPreloadTextures(true), fIsNativeTextFieldFontSizeScaled(true),
      fIsNativeTextBoxFontSizeScaled(true), fIsShaderCompilerVerbose(false), fIsAnchorClamped(true),
      fIsImageSheetSampledInsideFrame(false), fIsImageSheetFrameTrimCorrected(false),
      fIsExternalTextureRetina(true), fSkipsCulling(false), fSkipsHitTesting(false),
      fEnableDepth(false), fEnableStencil(false), fAddDepthComponent(false),
      fAddStencilComponent(false), fDepthClearValue(1.f), fDepthComponentClearValue(1.f),
      fStencilClearValue(0), fStencilComponentClearValue(0)
{
}

} // namespace Qel
