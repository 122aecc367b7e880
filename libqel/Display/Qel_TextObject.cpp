/*
 * Renders a string through the platform and shows it as the bitmap fill of a rectangle. Setters
 * store the new value and call DropBitmap, which clears fHasBitmap; the next UpdateTransform or
 * GetSelfBounds then calls UpdateMask to render, replace the fill and resize the rectangle.
 * Rendering uses fScaledFont, a clone of fFont sized for the content scale, whenever the two sizes
 * differ noticeably. The object owns both fonts.
 */
#include "Qel_TextObject.hpp"

#include "Qel_BitmapPaint.hpp"
#include "Qel_Display.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_PlatformBitmap.hpp"
#include "Qel_PlatformFont.hpp"
#include "Qel_RectPath.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_TextObjectProxyVTable.hpp"
#include "Qel_Texture.hpp"

#include <cmath>
#include <memory>

namespace Qel
{

namespace
{

const float kScaleEpsilon = 1.1920929e-7f;

PlatformFont* DefaultFont(Display& display)
{
    MPlatform& platform = display.GetRuntime().Platform();
    return platform.CreateFont(0, platform.GetStandardFontSize() * display.GetSx());
}

// The text's coverage as a texture of white premultiplied by the coverage,
// so that the paint's colour tints it.
Texture* NewTextTexture(Qel_Allocator* allocator, const PlatformBitmap& bitmap)
{
    const std::uint32_t w = bitmap.Width();
    const std::uint32_t h = bitmap.Height();
    if (w == 0 || h == 0)
    {
        return nullptr;
    }
    auto* texture = new TextureBitmap(allocator, w, h, Texture::kRGBA, Texture::kLinear);
    std::uint8_t* out = texture->GetWritableData();
    const auto* in = static_cast<const std::uint8_t*>(bitmap.Bits(allocator));
    if (out && in)
    {
        for (std::uint32_t i = 0, n = w * h; i < n; ++i)
        {
            // The bitmap has one coverage byte per pixel. Coverage 128 becomes 128 in all four
            // channels, which is half-transparent white in premultiplied form.
            out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = out[4 * i + 3] = in[i];
        }
    }
    bitmap.FreeBits();
    return texture;
}

} // namespace

TextObject::TextObject(Qel_Allocator* allocator, Display& display, const char* text,
                       PlatformFont* font, float width, float height, const char* alignment)
    : RectObject(allocator, RectPath::NewRect(allocator, width, height)), fDisplay(display),
      fFont(font ? font : DefaultFont(display)), fScaledFont(nullptr), fWidth(width),
      fHeight(height), fBaselineOffset(0.0f), fHasBitmap(false)
{
    // Both values are stored before the render, so construction renders once. The setters reach
    // DropBitmap, which deletes fScaledFont, so that pointer has to be null by now.
    SetText(text);
    SetAlignment(alignment);
    UpdateMask();
    // The text's box, not its ink, takes touches.
    SetHitTestMasked(false);
    SetClassName("TextObject");
}

TextObject::~TextObject()
{
    delete fScaledFont;
    delete fFont;
}

void TextObject::DropBitmap()
{
    // The clone carries the old face and size, so it goes with the bitmap; UpdateScaledFont makes
    // another when needed.
    delete fScaledFont;
    fScaledFont = nullptr;
    fHasBitmap = false;
    Invalidate(kStageBoundsFlag | kMaskFlag | kGeometryFlag);
}

void TextObject::SetText(const char* text)
{
    const char* value = text ? text : "";
    if (fText != value)
    {
        fText = value;
        DropBitmap();
    }
}

void TextObject::SetAlignment(const char* alignment)
{
    if (alignment && fAlignment != alignment)
    {
        fAlignment = alignment;
        DropBitmap();
    }
}

void TextObject::SetSize(float size)
{
    if (!fFont)
    {
        return;
    }
    if (!(size >= 1.0f))
    {
        size = fDisplay.GetRuntime().Platform().GetStandardFontSize() * fDisplay.GetSx();
    }
    if (fFont->Size() != size)
    {
        fFont->SetSize(size);
        DropBitmap();
    }
}

float TextObject::GetSize() const
{
    return fFont ? fFont->Size() : 0.0f;
}

void TextObject::SetFont(PlatformFont* font)
{
    // Without the second test, setting the current font again would delete it and keep a dangling
    // pointer.
    if (!font || font == fFont)
    {
        return;
    }
    delete fFont;
    fFont = font;
    DropBitmap();
}

void TextObject::UpdateScaledFont()
{
    if (!fFont)
    {
        return;
    }
    const float size = fFont->Size();
    const float sx = fDisplay.GetSx();
    // At a content scale of 0.5, a font of size 16 is rendered at 32. A scale of 0 or less leaves
    // the size alone.
    const float target = sx > 0.0f ? size / sx : size;
    // Within 0.1 the font itself will do. A clone left from an earlier scale is dropped, which
    // also forces a new render.
    if (size - 0.1f < target && target < size + 0.1f)
    {
        if (fScaledFont)
        {
            DropBitmap();
        }
        return;
    }
    if (fScaledFont)
    {
        const float s = fScaledFont->Size();
        if (s - 0.1f < target && target < s + 0.1f)
        {
            return;
        }
    }
    // This has to come before the clone is assigned: it deletes the old one and marks the text for
    // rendering. If cloning fails, UpdateMask falls back to fFont.
    DropBitmap();
    fScaledFont = fFont->Clone(fDisplay.GetAllocator());
    if (fScaledFont)
    {
        fScaledFont->SetSize(target);
    }
}

void TextObject::UpdateMask()
{
    const float sx = fDisplay.GetSx();
    const float sy = fDisplay.GetSy();
    const bool scaled =
        std::fabs(sx - 1.0f) >= kScaleEpsilon || std::fabs(sy - 1.0f) >= kScaleEpsilon;
    UpdateScaledFont();
    const PlatformFont* font = fScaledFont ? fScaledFont : fFont;
    // Set after UpdateScaledFont, which may clear it, and before the early returns, so a failed
    // render is not repeated at each query but waits for the next change.
    fHasBitmap = true;
    if (!font)
    {
        return;
    }
    float w = fWidth;
    float h = fHeight;
    if (w > 0.0f && scaled && sx > 0.0f && sy > 0.0f)
    {
        // The box is converted to bitmap pixels: width 100 at scale 0.5 asks for 200. The result
        // is multiplied back below, so 200 pixels show as 100 units.
        w /= sx;
        h /= sy;
    }
    // An empty text still has a line's height.
    const char* text = fText.empty() ? " " : fText.c_str();
    Qel_Allocator* allocator = fDisplay.GetAllocator();
    std::unique_ptr<PlatformBitmap> bitmap(fDisplay.GetRuntime().Platform().CreateTextBitmap(
        text, *font, w, h, fAlignment.c_str(), fBaselineOffset));
    if (!bitmap)
    {
        return;
    }
    float bw = float(bitmap->Width());
    float bh = float(bitmap->Height());
    if (scaled)
    {
        bw *= sx;
        bh *= sy;
        fBaselineOffset *= sy;
    }
    Texture* texture = NewTextTexture(allocator, *bitmap);
    if (!texture)
    {
        // No pixels (nothing measured): an empty texture keeps a fill to tint.
        texture = new TextureBitmap(allocator, 1, 1, Texture::kRGBA, Texture::kLinear);
    }
    // The new bitmap keeps the colour and blending of the fill it replaces.
    auto* paint = new BitmapPaint(allocator, Paint::TextureHandle(texture));
    if (Paint* old = GetFill())
    {
        paint->SetColor(old->GetColor());
        paint->SetBlendMode(old->GetBlendMode());
        paint->SetBlendEquation(old->GetBlendEquation());
    }
    SetFill(paint);
    // The rectangle takes the rendered size; fWidth and fHeight keep the requested box for the
    // next render.
    SetSelfBounds(bw, bh);
}

bool TextObject::UpdateTransform(const Matrix& parentToDstSpace)
{
    // The content scale may have changed since the last render. This call notices and clears
    // fHasBitmap, so it must precede the test.
    UpdateScaledFont();
    if (!fHasBitmap)
    {
        UpdateMask();
    }
    return RectObject::UpdateTransform(parentToDstSpace);
}

void TextObject::GetSelfBounds(Rect& rect) const
{
    if (!fHasBitmap)
    {
        // The size is known only after rendering, so even this const query may have to render
        // first.
        const_cast<TextObject*>(this)->UpdateMask();
    }
    RectObject::GetSelfBounds(rect);
}

const LuaProxyVTable& TextObject::ProxyVTable() const
{
    return TextObjectProxyVTable::Constant();
}

} // namespace Qel
