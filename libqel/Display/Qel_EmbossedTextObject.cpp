/*
 * Draws text with a raised look by placing two tinted, shifted copies of its geometry beneath it.
 * Prepare lets the base class build the text geometry, then derives a highlight and a shadow copy
 * from it; Draw submits both with the text's own shader before the text itself. Each tint is
 * either set explicitly or computed on demand from the fill colour, and a change of tint only
 * invalidates the colour, leaving the copies to the next Prepare.
 */
#include "Qel_EmbossedTextObject.hpp"

#include "Qel_Display.hpp"
#include "Qel_EmbossedTextObjectProxyVTable.hpp"
#include "Qel_Geometry.hpp"
#include "Qel_Paint.hpp"
#include "Qel_Shader.hpp"

namespace Qel
{

namespace
{

// Red is the lowest byte and alpha the highest, matching PackBytes.
std::uint8_t Byte(std::uint32_t color, int index)
{
    return std::uint8_t(color >> (8 * index));
}

std::uint32_t PackBytes(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a)
{
    return r | g << 8 | b << 16 | a << 24;
}

// The default tint: white or black at a share k/256 of the text's alpha,
// then of the object's own alpha.
std::uint32_t DefaultColor(std::uint32_t fill, std::uint8_t alpha, bool white, int k)
{
    // Each shift rounds down: with fill alpha 255, k = 140 and object alpha 255, 255 * 140 >> 8 is
    // 139, then 139 * 255 >> 8 is 138.
    const std::uint32_t a = ((std::uint32_t(Byte(fill, 3)) * k >> 8) * alpha) >> 8;
    const std::uint32_t c = white ? 255 : 0;
    return PackBytes(c, c, c, a);
}

} // namespace

EmbossedTextObject::EmbossedTextObject(Qel_Allocator* allocator, Display& display, const char* text,
                                       PlatformFont* font, float width, float height,
                                       const char* alignment)
    : TextObject(allocator, display, text, font, width, height, alignment), fEmbossDisplay(display),
      fHighlightGeometry(nullptr), fShadowGeometry(nullptr), fHighlightColor(0), fShadowColor(0),
      fIsHighlightDefault(true), fIsShadowDefault(true)
{
    SetClassName("EmbossedTextObject");
    SetPropertyFlag(kPreparesInTransformWalk, false);
}

EmbossedTextObject::~EmbossedTextObject()
{
    QueueRelease(fHighlightGeometry);
    QueueRelease(fShadowGeometry);
}

// The threshold is three times 127: grey 127 sums to 381 and counts as dark, grey 128 sums to 384
// and counts as light.
bool EmbossedTextObject::IsLightColor(std::uint32_t rgba)
{
    return int(Byte(rgba, 0)) + Byte(rgba, 1) + Byte(rgba, 2) > 381;
}

std::uint32_t EmbossedTextObject::GetFillColor() const
{
    const Paint* fill = GetFill();
    // Without a fill paint the text counts as opaque white, hence as light.
    return fill ? fill->GetColor() : 0xFFFFFFFFu;
}

// The default is worked out anew on each call, so it follows the fill and the object's alpha.
// Light text gets a faint highlight (20/256) and a strong shadow (128/256); dark text gets 140/256
// and 20/256.
std::uint32_t EmbossedTextObject::GetHighlightColor() const
{
    if (!fIsHighlightDefault)
    {
        return fHighlightColor;
    }
    const std::uint32_t fill = GetFillColor();
    return DefaultColor(fill, Alpha(), true, IsLightColor(fill) ? 20 : 140);
}

std::uint32_t EmbossedTextObject::GetShadowColor() const
{
    if (!fIsShadowDefault)
    {
        return fShadowColor;
    }
    const std::uint32_t fill = GetFillColor();
    return DefaultColor(fill, Alpha(), false, IsLightColor(fill) ? 128 : 20);
}

void EmbossedTextObject::SetHighlightColor(std::uint32_t rgba)
{
    // Must be computed before the fields are overwritten. Leaving the default counts as a change
    // even when the stored value is equal, since that value was not in use.
    const bool changed = fIsHighlightDefault || rgba != fHighlightColor;
    fHighlightColor = rgba;
    fIsHighlightDefault = false;
    if (changed)
    {
        Invalidate(kColorFlag);
    }
}

void EmbossedTextObject::SetShadowColor(std::uint32_t rgba)
{
    const bool changed = fIsShadowDefault || rgba != fShadowColor;
    fShadowColor = rgba;
    fIsShadowDefault = false;
    if (changed)
    {
        Invalidate(kColorFlag);
    }
}

void EmbossedTextObject::UseDefaultHighlight()
{
    if (!fIsHighlightDefault)
    {
        // The explicit colour stays stored but is ignored while the flag is set.
        fIsHighlightDefault = true;
        Invalidate(kColorFlag);
    }
}

void EmbossedTextObject::UseDefaultShadow()
{
    if (!fIsShadowDefault)
    {
        fIsShadowDefault = true;
        Invalidate(kColorFlag);
    }
}

// Returns a new geometry that the caller owns; the source is left untouched.
Geometry* EmbossedTextObject::MovedCopy(const Geometry& source, float dx, float dy,
                                        std::uint32_t color) const
{
    // Premultiplied by the cumulative alpha, as the text's own vertices are.
    const std::uint32_t c = AlphaCumulative();
    std::uint32_t a = Byte(color, 3);
    std::uint32_t r = Byte(color, 0), g = Byte(color, 1), b = Byte(color, 2);
    // The fully opaque case skips the scaling because >> 8 loses a step: 255 * 255 >> 8 is 254,
    // which would darken white slightly.
    if (!(a == 255 && c == 255))
    {
        a = a * c / 255;
        r = r * a >> 8;
        g = g * a >> 8;
        b = b * a >> 8;
    }
    auto* copy = new Geometry(source);
    Geometry::Vertex* vertices = copy->GetVertexData();
    for (std::uint32_t i = 0, n = copy->GetVerticesUsed(); vertices && i < n; ++i)
    {
        vertices[i].x += dx;
        vertices[i].y += dy;
        vertices[i].rs = std::uint8_t(r);
        vertices[i].gs = std::uint8_t(g);
        vertices[i].bs = std::uint8_t(b);
        vertices[i].as = std::uint8_t(a);
    }
    return copy;
}

void EmbossedTextObject::Prepare(const Display& display)
{
    // Must come first: the copies below are taken from the geometry the base class leaves in the
    // fill data.
    TextObject::Prepare(display);
    const Geometry* fill = GetFillData().fGeometry;
    if (!fill)
    {
        return;
    }
    // One screen pixel in content units.
    const float dx = display.GetSx();
    const float dy = display.GetSy();
    // The old copy goes to the release queue instead of being deleted here, and its pointer is
    // replaced at once by the new copy. The highlight moves by (+dx, +dy), the shadow by the
    // opposite offset.
    QueueRelease(fHighlightGeometry);
    fHighlightGeometry = MovedCopy(*fill, dx, dy, GetHighlightColor());
    QueueRelease(fShadowGeometry);
    fShadowGeometry = MovedCopy(*fill, -dx, -dy, GetShadowColor());
}

void EmbossedTextObject::Draw(Renderer& renderer) const
{
    Paint* fill = GetFill();
    ShaderFactory* factory = GetShaderFactory();
    // Prepare keeps the old copies when the text has no geometry, so the fill data is tested here
    // too; otherwise outdated copies would be drawn.
    if ((ShouldDraw() || IsForceDraw()) && fill && factory && fHighlightGeometry &&
        fShadowGeometry && GetFillData().fGeometry && GetFillData().fProgram)
    {
        Shader* shader = fill->GetShader(*factory);
        if (shader)
        {
            // Only the geometry is swapped in a local copy of the render data, so both layers
            // share the text's other render state and the fill data stays intact.
            RenderData copy = GetFillData();
            copy.fGeometry = fHighlightGeometry;
            shader->Draw(renderer, copy);
            copy.fGeometry = fShadowGeometry;
            shader->Draw(renderer, copy);
        }
    }
    // Runs whatever the test above decided, and last, so that the text covers its two layers.
    TextObject::Draw(renderer);
}

const LuaProxyVTable& EmbossedTextObject::ProxyVTable() const
{
    return EmbossedTextObjectProxyVTable::Constant();
}

} // namespace Qel
