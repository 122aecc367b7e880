#pragma once

#include "Qel_ShaderResource.hpp"
#include "Qel_SharedPtr.hpp"

#include <cstdint>

struct KorvelEffectDetail;
typedef struct KorvelRenderer_* KorvelRenderer;
struct Qel_Allocator;
struct lua_State;

namespace Qel
{

class FrameBufferObject;
class Geometry;
class Paint;
class Program;
class Renderer;
class ShaderData;
class Texture;
class TextureVolatile;
struct GeometryWriter;
struct RenderData;

// The size an effect is prepared for: one side of an object's bounds as an
// int; sides that are no int (not a number, or huge) count as 0.
inline int EffectSize(float side)
{
    return side > -2147483648.f && side < 2147483648.f ? int(side) : 0;
}

// An effect as one paint uses it: the shared resource (programs, parameter
// names) and this paint's own parameter values. The factory makes them; a
// paint owns the one it draws with.
class Shader
{
public:
    // Size and sampling of an offscreen pass (taken from the source texture).
    struct RenderTargetInfo
    {
        std::uint32_t fWidth;
        std::uint32_t fHeight;
        std::uint32_t fFormat;
        std::uint32_t fFilter;
        std::uint32_t fWrap;
    };

    // The display installs these as the shader entries of the plugin
    // rendering hooks: `shader` is a Shader*, `renderData` a RenderData*.
    // Both return 1 on success, 0 otherwise.
    static int GetEffectDetailHook(void* shader, int index, KorvelEffectDetail* detail);
    // A draw of its own by a plugin: no writer list of its own, so the
    // writers the plugin just added serve it.
    static int RawDrawHook(void* shader, void* renderData, Renderer* renderer);
    // The renderer's program-bind hook: the plugin data type of the program's
    // effect hears of the bind.
    static void ProgramBindHook(KorvelRenderer renderer, const Program& program,
                                const ShaderData& data);

    // data may be null (the default shader); it is owned.
    Shader(Qel_Allocator* allocator, const SharedPtr<ShaderResource>& resource, ShaderData* data);
    virtual ~Shader();

    Shader(const Shader&) = delete;
    Shader& operator=(const Shader&) = delete;

    virtual void MarkAsRoot() {}
    virtual Shader* Clone(Qel_Allocator* allocator) const;
    // Points the render data at this effect's program for the mod.
    virtual void Prepare(RenderData& data, int width, int height, ShaderResource::ProgramMod mod);
    // Inserts the draw. A null writer list means plain vertex copies.
    virtual void Draw(Renderer& renderer, const RenderData& data,
                      const GeometryWriter* writers = nullptr, std::uint32_t writerCount = 1);
    virtual void Log(const char* prefix) const;
    void Log() const { Log(""); }
    virtual void SetUserUniforms(RenderData& data) const;
    virtual void BeginRender(const RenderTargetInfo& info, const RenderData& data);
    // The texture this node's result is in (its target, or a graph input's source).
    virtual Texture* GetTexture() const;
    virtual void RenderToTexture(Renderer& renderer, Geometry& geometry);
    virtual void CreateRenderTarget(const RenderTargetInfo& info);
    // The effect as Lua sees it: its parameters (nil without any).
    virtual void PushProxy(lua_State* L);
    virtual void ReleaseData();
    virtual bool UsesUniforms() const;
    virtual bool HasInputs() const { return false; }
    virtual bool IsSame(const Shader* other) const { return other == this; }

    // The effect accepts geometry with these vertex extensions.
    bool IsCompatible(const Geometry& geometry) const;

    const SharedPtr<ShaderResource>& GetResource() const { return fResource; }
    ShaderTypes::Category GetCategory() const { return fCategory; }
    ShaderData* GetData() const { return fData; }
    Qel_Allocator* GetAllocator() const { return fAllocator; }

    // The paint holding this shader (null for inner graph nodes).
    void SetOwner(Paint* paint) { fOwner = paint; }
    Paint* GetOwner() const { return fOwner; }
    void SetParent(Shader* parent) { fParent = parent; }
    Shader* GetParent() const { return fParent; }
    // The first owner up the parent links: the paint told about changes.
    Paint* FindOwner() const;

protected:
    // The draw's own insert (what a data type's skip-normal-draw suppresses).
    virtual void InsertDraw(Renderer& renderer, const RenderData& data);
    // Hands a resource to the owner's release queue (deleted at once without one).
    void ReleaseResource(class CPUResource* resource) const;

    SharedPtr<ShaderResource> fResource;
    Qel_Allocator* fAllocator;
    ShaderData* fData;
    ShaderTypes::Category fCategory;
    Paint* fOwner;
    FrameBufferObject* fFrameBuffer;
    TextureVolatile* fTargetTexture;
    Shader* fParent;
    RenderData* fOffscreenData;
    bool fPrepared;
    bool fInDataTypeCallback;
};

} // namespace Qel
