/*
 * Holds the settings that apply until a script chooses others: colours, anchor, texture filters,
 * culling and the depth and stencil set-up. The accessors are plain reads and writes of public
 * fields, with no range check and no notice to anyone, so a change reaches only code that reads
 * the record afterwards.
 */
#pragma once

#include "Qel_TimeTransform.hpp"

#include <cstdint>

namespace Qel
{

// Creation and rendering defaults behind display.getDefault/setDefault.
// Colours are packed: red in bits 0-7 ... alpha in bits 24-31.
class DisplayDefaults
{
public:
    typedef std::uint32_t Color;

    // With alpha in the top byte, 0xFF000000 is alpha 255 over red, green and blue 0; a plain 0
    // would be fully transparent black.
    static constexpr Color kOpaqueBlack = 0xFF000000u;
    static constexpr Color kOpaqueWhite = 0xFFFFFFFFu;

    DisplayDefaults();

    Color GetClearColor() const { return fBackgroundColor; }
    void SetClearColor(Color c) { fBackgroundColor = c; }
    Color GetFillColor() const { return fFillColor; }
    void SetFillColor(Color c) { fFillColor = c; }
    Color GetStrokeColor() const { return fStrokeColor; }
    void SetStrokeColor(Color c) { fStrokeColor = c; }
    // The text colour has a getter but no setter, so a writer goes through the public field.
    Color GetTextColor() const { return fTextColor; }
    Color GetLineColor() const { return fLineColor; }
    void SetLineColor(Color c) { fLineColor = c; }

    float GetAnchorX() const { return fAnchorX; }
    void SetAnchorX(float v) { fAnchorX = v; }
    float GetAnchorY() const { return fAnchorY; }
    void SetAnchorY(float v) { fAnchorY = v; }

    bool IsV1Compatibility() const { return fV1Compatibility; }
    void SetV1Compatibility(bool v) { fV1Compatibility = v; }
    bool IsAnchorClamped() const { return fIsAnchorClamped; }
    bool IsImageSheetFrameTrimCorrected() const { return fIsImageSheetFrameTrimCorrected; }
    bool IsImageSheetSampledInsideFrame() const { return fIsImageSheetSampledInsideFrame; }
    bool SkipsCulling() const { return fSkipsCulling; }
    bool SkipsHitTesting() const { return fSkipsHitTesting; }

    bool GetEnableDepthInScene() const { return fEnableDepth; }
    bool GetEnableStencilInScene() const { return fEnableStencil; }
    float GetSceneDepthClearValue() const { return fDepthClearValue; }
    std::uint32_t GetSceneStencilClearValue() const { return fStencilClearValue; }

    // Applied to the time effects see (pingpong over 50 by default; a
    // transform without a function leaves the time as it is).
    const TimeTransform* GetTimeTransform() const { return &fTimeTransform; }
    // Hands out a mutable reference into this record, so edits take effect in place and the
    // reference must not outlive the record.
    TimeTransform& EditTimeTransform() { return fTimeTransform; }

    // The record is plain data; the library reads and writes it by key.
    Color fBackgroundColor;
    Color fFillColor;
    Color fStrokeColor;
    Color fTextColor;
    Color fLineColor;
    // Anchors are kept here as fractions with 0.5 as the middle, whereas DisplayObject stores them
    // less 0.5; its SetAnchorX and SetAnchorY do that conversion.
    float fAnchorX;
    float fAnchorY;
    std::uint8_t fMagFilter;
    std::uint8_t fMinFilter;
    std::uint8_t fWrapX;
    std::uint8_t fWrapY;
    std::uint8_t fEmitterMapping;
    bool fV1Compatibility;
    bool fPreloadTextures;
    bool fIsNativeTextFieldFontSizeScaled;
    bool fIsNativeTextBoxFontSizeScaled;
    bool fIsShaderCompilerVerbose;
    bool fIsAnchorClamped;
    bool fIsImageSheetSampledInsideFrame;
    bool fIsImageSheetFrameTrimCorrected;
    bool fIsExternalTextureRetina;
    bool fSkipsCulling;
    bool fSkipsHitTesting;
    bool fEnableDepth;
    bool fEnableStencil;
    // The component settings are separate from the scene's fEnableDepth and fEnableStencil and
    // have clear values of their own. They have no accessors here and are reached as fields.
    bool fAddDepthComponent;
    bool fAddStencilComponent;
    float fDepthClearValue;
    float fDepthComponentClearValue;
    std::uint32_t fStencilClearValue;
    std::uint32_t fStencilComponentClearValue;
    TimeTransform fTimeTransform;
};

} // namespace Qel
