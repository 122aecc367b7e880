#pragma once

#include "Qel_TextObject.hpp"

#include <cstdint>

namespace Qel
{

class Geometry;

// Text with two tinted copies one screen pixel away on either side, drawn
// under it: a highlight moved right and down, a shadow moved left and up.
// Both follow the text colour until given their own.
class EmbossedTextObject : public TextObject
{
public:
    EmbossedTextObject(Qel_Allocator* allocator, Display& display, const char* text,
                       PlatformFont* font, float width, float height, const char* alignment);
    ~EmbossedTextObject() override;

    void Prepare(const Display& display) override;
    void Draw(Renderer& renderer) const override;
    const LuaProxyVTable& ProxyVTable() const override;

    // Colours packed r | g << 8 | b << 16 | a << 24.
    void SetHighlightColor(std::uint32_t rgba);
    void SetShadowColor(std::uint32_t rgba);
    void UseDefaultHighlight();
    void UseDefaultShadow();
    std::uint32_t GetHighlightColor() const;
    std::uint32_t GetShadowColor() const;
    // The fill's colour; opaque white without a fill.
    std::uint32_t GetFillColor() const;
    static bool IsLightColor(std::uint32_t rgba);

private:
    Geometry* MovedCopy(const Geometry& source, float dx, float dy, std::uint32_t color) const;

    Display& fEmbossDisplay;
    Geometry* fHighlightGeometry;
    Geometry* fShadowGeometry;
    std::uint32_t fHighlightColor;
    std::uint32_t fShadowColor;
    bool fIsHighlightDefault;
    bool fIsShadowDefault;
};

} // namespace Qel
