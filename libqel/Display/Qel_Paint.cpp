/*
 * Carries a paint's colour, blend, texture and effect into the render data that gets drawn.
 * Setters compare first, then store the change and tell the observer through its own set of bits.
 * UpdatePaint and UpdateColor later copy the state across: blend, effect uniforms and per-vertex
 * effect data only when their dirty flag is up, the fill texture and vertex colours on every call.
 * Draw picks the effect or a factory shader, which prepares the render data and then draws it. The
 * paint owns its effect and deletes it.
 */
#include "Qel_Paint.hpp"

#include "Qel_Geometry.hpp"
#include "Qel_MPaintObserver.hpp"
#include "Qel_PaintAdapter.hpp"
#include "Qel_RGBA.hpp"
#include "Qel_RenderData.hpp"
#include "Qel_Shader.hpp"
#include "Qel_ShaderData.hpp"
#include "Qel_ShaderFactory.hpp"
#include "Qel_Texture.hpp"

#include <lua.hpp>

namespace Qel
{

namespace
{

// Paint dirty bits to the display object's.
std::uint32_t ObserverBitsFor(std::uint8_t bits)
{
    // Matches one flag at a time: a combined mask such as 0x06 reaches the default and gives 0, so
    // changes have to be reported flag by flag.
    switch (bits)
    {
    case 0x01:
        return 0x04;
    case 0x02:
        return 0x02;
    case 0x04:
        return 0x04;
    case 0x08:
        return 0x02;
    case 0x10:
        return 0x01;
    default:
        return 0;
    }
}

// Goes to the observer as it is, without ObserverBitsFor. It contains 0x02, the bit that blend and
// uniform changes map to, plus 0x10.
const std::uint32_t kEffectChangedBits = 0x12;

} // namespace

Paint* Paint::NewColor(Qel_Allocator* allocator, const TextureHandle& defaultTexture,
                       std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
{
    RGBA c{r, g, b, a};
    return NewColorRGBA(allocator, defaultTexture, c.Packed());
}

// Sets the field directly, since a new paint has no observer to notify yet. The caller receives an
// owning raw pointer.
Paint* Paint::NewColorRGBA(Qel_Allocator* allocator, const TextureHandle& defaultTexture,
                           std::uint32_t color)
{
    Paint* paint = new Paint(allocator, defaultTexture);
    paint->fColor = color;
    return paint;
}

// A missing paint on either side counts as different, even when both are null.
bool Paint::IsColorDifferent(const Paint* a, const Paint* b)
{
    return !a || !b || a->fColor != b->fColor;
}

// The blend flag starts raised so that the first UpdatePaint writes the blend into the render data
// without any setter having run. The type starts as kColor; textured kinds have to call SetType.
Paint::Paint(Qel_Allocator* allocator, const TextureHandle& texture)
    : fAllocator(allocator), fColor(ColorWhite()), fBlendMode(),
      fBlendEquation(RenderTypes::kAddEquation), fPremultiplied(1), fType(kColor),
      fDirtyFlags(kBlendFlag), fShader(nullptr), fObserver(nullptr), fTexture(texture)
{
}

Paint::~Paint()
{
    delete fShader;
    fShader = nullptr;
}

void Paint::UpdatePaint(RenderData& data)
{
    if (fDirtyFlags & kBlendFlag)
    {
        data.fBlendMode = fBlendMode;
        data.fBlendEquation = fBlendEquation;
        fDirtyFlags &= std::uint8_t(~kBlendFlag);
    }
    if (fType == kColor && fTexture.IsNull() && fObserver)
    {
        // A colour paint made without the shared white texture takes it
        // from its display, so that an effect reading the fill texture sees
        // white rather than whatever an earlier draw left bound.
        if (ShaderFactory* factory = fObserver->GetShaderFactory())
            fTexture = factory->GetDefaultTexture();
    }
    // Written on every call, with no dirty flag, through the virtual getter so that another kind
    // of paint can supply its own texture.
    data.fFillTexture0 = GetTexture();
    if (fDirtyFlags & kShaderUniformDataFlag)
    {
        // Without an effect, or with one that has no data, all four pointers become null, which is
        // how the uniforms of a removed effect leave the render data.
        const ShaderData* shaderData = fShader ? fShader->GetData() : nullptr;
        data.fUserUniform0 = shaderData ? shaderData->GetUniform(0) : nullptr;
        data.fUserUniform1 = shaderData ? shaderData->GetUniform(1) : nullptr;
        data.fUserUniform2 = shaderData ? shaderData->GetUniform(2) : nullptr;
        data.fUserUniform3 = shaderData ? shaderData->GetUniform(3) : nullptr;
        fDirtyFlags &= std::uint8_t(~kShaderUniformDataFlag);
    }
}

Texture* Paint::GetTexture() const
{
    return fTexture.Get();
}

void Paint::Translate(float, float) {}

// Tests against kColor and not fType, so calling SetType does not change the answer; other kinds
// have to override this.
Paint* Paint::AsPaint(Type type)
{
    return type == kColor ? this : nullptr;
}

void Paint::GetTextureTransform(Transform&) const {}

void Paint::MapTextureCoordinates(Array<Vertex2>&) const {}

const PaintAdapter& Paint::GetAdapter() const
{
    return PaintAdapter::Constant();
}

void Paint::UpdateColor(RenderData& data, std::uint8_t alpha)
{
    // The display alpha goes in before premultiplying, so that the colour channels are scaled by
    // the combined alpha and not by the paint's own alpha alone.
    RGBA c = RGBA::FromPacked(fColor);
    c.ModulateAlpha(alpha);
    if (fPremultiplied)
    {
        c.PremultiplyAlpha();
    }

    bool hasUserData = false;
    float ux = 0, uy = 0, uz = 0, uw = 0;
    const ShaderData* shaderData = fShader ? fShader->GetData() : nullptr;
    // With the flag down the vertices keep the effect parameters they already hold, and only their
    // colours are rewritten below.
    if (shaderData && (fDirtyFlags & kShaderVertexDataFlag))
    {
        shaderData->CopyVertexData(ux, uy, uz, uw);
        hasUserData = true;
    }

    Geometry* geometry = data.fGeometry;
    if (geometry)
    {
        // White skips the multiplication because the shift by 8 is not exact: 255 * 255 >> 8 is
        // 254, so per-vertex colours would darken slightly under a plain white paint. The test
        // uses the modulated colour, so a white paint at reduced alpha still multiplies.
        const bool white = c.Packed() == ColorWhite();
        const std::uint32_t* perVertex = geometry->GetPerVertexColorData();
        Geometry::Vertex* vertices = geometry->GetVertexData();
        const std::uint32_t count = geometry->GetVerticesUsed();
        for (std::uint32_t i = 0; i < count; ++i)
        {
            Geometry::Vertex& v = vertices[i];
            RGBA out = c;
            if (perVertex)
            {
                out = RGBA::FromPacked(perVertex[i]);
                if (!white)
                {
                    out.r = std::uint8_t((out.r * c.r) >> 8);
                    out.g = std::uint8_t((out.g * c.g) >> 8);
                    out.b = std::uint8_t((out.b * c.b) >> 8);
                    out.a = std::uint8_t((out.a * c.a) >> 8);
                }
            }
            v.rs = out.r;
            v.gs = out.g;
            v.bs = out.b;
            v.as = out.a;
            if (hasUserData)
            {
                v.ux = ux;
                v.uy = uy;
                v.uz = uz;
                v.uw = uw;
            }
        }
        // The vertices were changed in place through a raw pointer, so the geometry has to be
        // told.
        geometry->Invalidate();
    }
    fDirtyFlags &= std::uint8_t(~kShaderVertexDataFlag);
}

void Paint::Draw(Renderer& renderer, ShaderFactory& factory, RenderData& data, int width,
                 int height, ShaderResource::ProgramMod mod, const GeometryWriter* writers,
                 std::uint32_t writerCount)
{
    Shader* shader = GetShader(factory);
    if (!shader)
    {
        return;
    }
    shader->Prepare(data, width, height, mod);
    shader->Draw(renderer, data, writers, writerCount);
}

// Raises no dirty flag of its own: UpdateColor rewrites the vertex colours each time it runs, so
// the observer only has to be told to rebuild.
void Paint::SetColor(std::uint32_t color)
{
    if (color == fColor)
    {
        return;
    }
    fColor = color;
    if (fObserver)
    {
        fObserver->Invalidate(0x04);
    }
}

RenderTypes::BlendType Paint::GetBlend() const
{
    return RenderTypes::BlendTypeForBlendMode(fBlendMode, fPremultiplied != 0);
}

void Paint::SetBlend(RenderTypes::BlendType type)
{
    if (type == GetBlend())
    {
        return;
    }
    Invalidate(kBlendFlag);
    // The mode is built with the premultiplied setting of this moment. SetPremultiplied does not
    // rebuild it, so that setting belongs before this call.
    fBlendMode = BlendMode(type, fPremultiplied != 0);
}

void Paint::SetBlendMode(const BlendMode& mode)
{
    if (mode == fBlendMode)
    {
        return;
    }
    Invalidate(kBlendFlag);
    fBlendMode = mode;
}

void Paint::SetBlendEquation(RenderTypes::BlendEquation equation)
{
    if (equation == fBlendEquation)
    {
        return;
    }
    Invalidate(kBlendFlag);
    fBlendEquation = equation;
}

void Paint::SetEffect(Shader* shader)
{
    // Setting the current effect again must stop here, or the delete below would free the very
    // shader that is then stored.
    if (shader == fShader)
    {
        return;
    }
    if (shader && shader->GetData())
    {
        // An effect's parameters travel either as uniforms, picked up by UpdatePaint, or as vertex
        // data, picked up by UpdateColor, so just the matching flag is raised. An effect without
        // data raises neither.
        Invalidate(shader->UsesUniforms() ? kShaderUniformDataFlag : kShaderVertexDataFlag);
    }
    if (fShader && fShader->GetData() && fShader->UsesUniforms())
    {
        // The render data must stop pointing at the old effect's uniforms.
        Invalidate(kShaderUniformDataFlag);
    }
    if (fObserver)
    {
        fObserver->Invalidate(kEffectChangedBits);
    }
    // The old effect is deleted only after the checks above have finished reading it.
    delete fShader;
    fShader = shader;
    if (fShader)
    {
        fShader->SetOwner(this);
    }
}

void Paint::PushEffect(lua_State* L) const
{
    if (fShader)
        fShader->PushProxy(L);
    else
        lua_pushnil(L);
}

// The fallback follows fType and not the texture, so a colour paint holding the shared white
// texture still gets the colour shader. The pointer returned stays owned by the paint or the
// factory.
Shader* Paint::GetShader(ShaderFactory& factory) const
{
    if (fShader)
    {
        return fShader;
    }
    return fType == kColor ? factory.GetDefaultColorShader() : factory.GetDefaultShader();
}

// Flags pile up until UpdatePaint, UpdateColor or SetValid clears them, while the observer is told
// at once. For example 0x08 is stored here as 0x08 and reported as 0x02.
void Paint::Invalidate(std::uint8_t bits)
{
    fDirtyFlags |= bits;
    if (fObserver)
    {
        fObserver->Invalidate(ObserverBitsFor(bits));
    }
}

} // namespace Qel
