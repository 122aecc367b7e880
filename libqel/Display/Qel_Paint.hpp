#pragma once

#include "Qel_BlendMode.hpp"
#include "Qel_RenderTypes.hpp"
#include "Qel_ShaderResource.hpp"
#include "Qel_SharedPtr.hpp"

#include <cstdint>

struct Qel_Allocator;
struct lua_State;

namespace Qel
{

class MPaintObserver;
class PaintAdapter;
class Renderer;
class Transform;
class Shader;
class ShaderFactory;
class Texture;
struct GeometryWriter;
struct RenderData;
struct Vertex2;
template <typename T> class Array;

// What fills or strokes a display object: colour, blend, optional effect
// and (for textured kinds) the texture. The base class is the plain colour
// paint.
//
// A display object owns its paints and is their observer. Per frame:
//   when rebuilding:  paint->UpdatePaint(renderData);           // blend, texture, uniforms
//                     paint->UpdateColor(renderData, alpha);    // vertex colours, effect data
//   when drawing:     paint->Draw(renderer, factory, renderData, width, height, mod);
// which is GetShader(factory)->Prepare(...) then ->Draw(renderer, renderData).
class Paint
{
public:
    enum Type
    {
        kColor = 0,
        kBitmap,
        kImageSheet,
        kGradient,
        kComposite,
        kCamera,
    };

    enum DirtyFlags
    {
        kBlendFlag = 0x02,
        kShaderVertexDataFlag = 0x04,
        kShaderUniformDataFlag = 0x08,
        kTextureTransformFlag = 0x10,
    };

    // The texture a paint samples; colour paints get the display's shared
    // 1x1 white texture (an empty handle is fine: the colour effect reads none).
    typedef SharedPtr<Texture> TextureHandle;

    // Colour packed as r | g << 8 | b << 16 | a << 24.
    static Paint* NewColor(Qel_Allocator* allocator, const TextureHandle& defaultTexture,
                           std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
    static Paint* NewColorRGBA(Qel_Allocator* allocator, const TextureHandle& defaultTexture,
                               std::uint32_t color);
    static bool IsColorDifferent(const Paint* a, const Paint* b);

    Paint(Qel_Allocator* allocator, const TextureHandle& texture);
    virtual ~Paint();

    Paint(const Paint&) = delete;
    Paint& operator=(const Paint&) = delete;

    // Blend, fill textures and effect uniforms into the render data.
    virtual void UpdatePaint(RenderData& data);
    virtual Texture* GetTexture() const;
    virtual void Translate(float dx, float dy);
    // This paint (or a part of a composite) when it is of the type, else null.
    virtual Paint* AsPaint(Type type);
    const Paint* AsPaint(Type type) const { return const_cast<Paint*>(this)->AsPaint(type); }
    // Textured kinds: their texture transform into `out` (left alone otherwise).
    virtual void GetTextureTransform(Transform& out) const;
    // Normalised texture coordinates (0..1 over the shape) into the part of
    // the texture this paint shows; unchanged for a whole texture.
    virtual void MapTextureCoordinates(Array<Vertex2>& points) const;
    // The Lua keys of this kind of paint.
    virtual const PaintAdapter& GetAdapter() const;

    // Vertex colours (paint colour x alpha, premultiplied) and the effect's
    // per-vertex parameters into the render data's geometry.
    void UpdateColor(RenderData& data, std::uint8_t alpha);

    // The effect's program into the render data, then the draw.
    void Draw(Renderer& renderer, ShaderFactory& factory, RenderData& data, int width, int height,
              ShaderResource::ProgramMod mod = ShaderResource::kDefaultMod,
              const GeometryWriter* writers = nullptr, std::uint32_t writerCount = 1);

    std::uint32_t GetColor() const { return fColor; }
    void SetColor(std::uint32_t color);

    RenderTypes::BlendType GetBlend() const;
    void SetBlend(RenderTypes::BlendType type);
    const BlendMode& GetBlendMode() const { return fBlendMode; }
    void SetBlendMode(const BlendMode& mode);
    RenderTypes::BlendEquation GetBlendEquation() const { return fBlendEquation; }
    void SetBlendEquation(RenderTypes::BlendEquation equation);
    bool IsPremultiplied() const { return fPremultiplied != 0; }
    void SetPremultiplied(bool value) { fPremultiplied = value ? 1 : 0; }

    // Takes ownership (null removes the effect).
    void SetEffect(Shader* shader);
    Shader* GetEffect() const { return fShader; }
    // The effect's userdata, or nil without an effect.
    void PushEffect(lua_State* L) const;
    // The effect, else the factory's colour shader (colour paints) or its
    // default textured shader (every other kind).
    Shader* GetShader(ShaderFactory& factory) const;

    void Invalidate(std::uint8_t bits);
    bool IsDirty(std::uint8_t bits) const { return (fDirtyFlags & bits) != 0; }
    // The owner has dealt with these changes (texture transform: new
    // texture coordinates were made).
    void SetValid(std::uint8_t bits) { fDirtyFlags &= std::uint8_t(~bits); }
    std::uint8_t GetDirtyFlags() const { return fDirtyFlags; }

    bool IsTextured() const { return fType != kColor; }
    Type GetType() const { return Type(fType); }
    void SetType(Type type) { fType = std::uint8_t(type); }

    void SetObserver(MPaintObserver* observer) { fObserver = observer; }
    MPaintObserver* GetObserver() const { return fObserver; }
    Qel_Allocator* GetAllocator() const { return fAllocator; }
    const TextureHandle& GetTextureHandle() const { return fTexture; }

private:
    Qel_Allocator* fAllocator;
    std::uint32_t fColor;
    BlendMode fBlendMode;
    RenderTypes::BlendEquation fBlendEquation;
    std::uint8_t fPremultiplied;
    std::uint8_t fType;
    std::uint8_t fDirtyFlags;
    Shader* fShader;
    MPaintObserver* fObserver;
    TextureHandle fTexture;
};

} // namespace Qel
