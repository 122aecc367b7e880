#pragma once

#include "Qel_RectObject.hpp"

#include <string>

namespace Qel
{

class Display;
class PlatformFont;

// A rectangle showing text rendered by the platform. The rectangle always
// takes the size of the rendered text; the fill's colour tints it. Changes
// of text, alignment, size or font render again at the next transform update
// or bounds query, so several changes within a frame render once.
class TextObject : public RectObject
{
public:
    // Takes ownership of font; null gives the system font at the standard
    // size. width <= 0: no box (single lines as long as the text).
    TextObject(Qel_Allocator* allocator, Display& display, const char* text, PlatformFont* font,
               float width, float height, const char* alignment);
    ~TextObject() override;

    // DisplayObject
    bool UpdateTransform(const Matrix& parentToDstSpace) override;
    void GetSelfBounds(Rect& rect) const override;
    const LuaProxyVTable& ProxyVTable() const override;

    void SetText(const char* text);
    const char* GetText() const { return fText.c_str(); }
    void SetAlignment(const char* alignment);
    const char* GetAlignment() const { return fAlignment.c_str(); }
    // Below 1: the platform's standard size times the content scale.
    void SetSize(float size);
    float GetSize() const;
    // Takes ownership; null or the current font is ignored.
    void SetFont(PlatformFont* font);
    float GetBaselineOffset() const { return fBaselineOffset; }

    // Renders the text now (the fill becomes the text's bitmap).
    void UpdateMask();

private:
    void DropBitmap();
    void UpdateScaledFont();

    Display& fDisplay;
    std::string fText;
    PlatformFont* fFont;
    PlatformFont* fScaledFont;
    float fWidth;
    float fHeight;
    float fBaselineOffset;
    std::string fAlignment;
    bool fHasBitmap;
};

} // namespace Qel
