/*
 * Ties one paint's parameter values to a shared effect resource and turns the pair into renderer
 * draws. Prepare picks the program and Draw then inserts the render data, with a plugin data
 * type's callbacks around the insert. An offscreen pass needs BeginRender for its render data and
 * CreateRenderTarget for its texture before RenderToTexture can draw, and RenderToTexture clears
 * fPrepared so that the next round can begin. Resources being dropped go to the observer of the
 * first paint found up the parent links, because recorded draws may still use them.
 */
#include "Qel_Shader.hpp"

#include "KorvelRendering.h"
#include "Qel_FormatExtensionList.hpp"
#include "Qel_FrameBufferObject.hpp"
#include "Qel_Geometry.hpp"
#include "Qel_Log.hpp"
#include "Qel_MPaintObserver.hpp"
#include "Qel_OffscreenPass.hpp"
#include "Qel_Paint.hpp"
#include "Qel_Program.hpp"
#include "Qel_Rect.hpp"
#include "Qel_RenderData.hpp"
#include "Qel_RenderHandle.hpp"
#include "Qel_Renderer.hpp"
#include "Qel_ShaderData.hpp"
#include "Qel_Texture.hpp"

#include <lua.hpp>

#include <algorithm>

namespace Qel
{

// detail is written only when the resource knows the index, so on a 0 return the caller's struct
// is unchanged.
int Shader::GetEffectDetailHook(void* shader, int index, KorvelEffectDetail* detail)
{
    const Shader* self = static_cast<const Shader*>(shader);
    if (!self || !detail || self->fResource.IsNull())
    {
        return 0;
    }
    ShaderResource::EffectDetail found;
    if (!self->fResource->GetEffectDetail(index, found))
    {
        return 0;
    }
    detail->name = found.fName;
    detail->value = found.fValue;
    return 1;
}

// Called from inside a data type callback, this draw finds fInDataTypeCallback set, so it inserts
// directly and doesn't run the callbacks again. A return of 1 means that Draw ran.
int Shader::RawDrawHook(void* shader, void* renderData, Renderer* renderer)
{
    Shader* self = static_cast<Shader*>(shader);
    if (!self || !renderData || !renderer)
    {
        return 0;
    }
    self->Draw(*renderer, *static_cast<RenderData*>(renderData), nullptr, 1);
    return 1;
}

// The data type comes from the program's resource but the extra bytes from the data being bound.
// The bytes are null when the data type asked for no extra space.
void Shader::ProgramBindHook(KorvelRenderer renderer, const Program& program,
                             const ShaderData& data)
{
    const ShaderResource* resource = program.GetShaderResource();
    const KorvelEffectDataType* type = resource ? resource->GetDataType() : nullptr;
    if (type && type->onProgramBind)
    {
        type->onProgramBind(renderer, data.GetExtraBytes());
    }
}

Shader::Shader(Qel_Allocator* allocator, const SharedPtr<ShaderResource>& resource,
               ShaderData* data)
    : fResource(resource), fAllocator(allocator), fData(data),
      fCategory(resource.NotNull() ? resource->GetCategory() : ShaderTypes::kCategoryDefault),
      fOwner(nullptr), fFrameBuffer(nullptr), fTargetTexture(nullptr), fParent(nullptr),
      fOffscreenData(nullptr), fPrepared(false), fInDataTypeCallback(false)
{
    // The data needs this back link to find the owning paint when a value changes. SetShader keeps
    // the first shader it is given, so one ShaderData can't serve two shaders.
    if (fData)
    {
        fData->SetShader(this);
    }
}

// Owner and parent links must still be valid here, since both release paths below walk them to
// find the observer.
Shader::~Shader()
{
    // The frame being recorded may still draw from these: they go through the
    // owner's scene when there is one.
    ReleaseResource(fFrameBuffer);
    ReleaseResource(fTargetTexture);
    fFrameBuffer = nullptr;
    fTargetTexture = nullptr;
    if (fData)
    {
        // Must come before the delete: QueueRelease hands the uniforms over and empties their
        // slots, so the ShaderData destructor finds nothing left to free in them.
        fData->QueueRelease();
        delete fData;
        fData = nullptr;
    }
    delete fOffscreenData;
}

// The caller gives up the resource in both branches and must drop its own pointer afterwards. Null
// is accepted.
void Shader::ReleaseResource(CPUResource* resource) const
{
    if (!resource)
    {
        return;
    }
    Paint* owner = FindOwner();
    MPaintObserver* observer = owner ? owner->GetObserver() : nullptr;
    if (observer)
        observer->QueueRelease(resource);
    else
        delete resource;
}

Paint* Shader::FindOwner() const
{
    // Parent links come from Lua reaching inner nodes; a cycle would be a
    // fault elsewhere, so the walk is bounded.
    const Shader* shader = this;
    // This shader counts as the first step, so at most 64 shaders are looked at. For an inner node
    // without an owner whose parent has one, depth 0 finds nothing and depth 1 returns the
    // parent's paint.
    for (int depth = 0; shader && depth < 64; ++depth)
    {
        if (shader->fOwner)
            return shader->fOwner;
        shader = shader->fParent;
    }
    return nullptr;
}

// The resource is shared and the data copied. Owner, parent and render target start out null in
// the copy, so the caller has to link it.
Shader* Shader::Clone(Qel_Allocator* allocator) const
{
    return new Shader(allocator, fResource, fData ? fData->Clone(allocator) : nullptr);
}

// Without a resource the render data keeps the program it had.
void Shader::Prepare(RenderData& data, int width, int height, ShaderResource::ProgramMod mod)
{
    if (fResource.IsNull())
    {
        return;
    }
    // Set ahead of onPrepare, so that the plugin is handed render data which already has its
    // program.
    data.fProgram = fResource->GetProgramMod(mod);
    const KorvelEffectDataType* type = fResource->GetDataType();
    if (type && type->onPrepare)
    {
        RenderHandle::Scope scope;
        type->onPrepare(
            reinterpret_cast<KorvelShader>(scope.Add(this, RenderHandle::kShader)),
            fData ? fData->GetExtraBytes() : nullptr,
            reinterpret_cast<KorvelRenderData>(scope.Add(&data, RenderHandle::kRenderData)), width,
            height, int(mod));
    }
}

namespace
{

// The three draw fields of a data type, taken as a whole.
struct DrawBlock
{
    int fSkipNormalDraw;
    void (*fBefore)(KorvelShader, void*, KorvelRenderer, KorvelRenderData);
    void (*fAfter)(KorvelShader, void*, KorvelRenderer, KorvelRenderData);
};

} // namespace

void Shader::Draw(Renderer& renderer, const RenderData& data, const GeometryWriter* writers,
                  std::uint32_t writerCount)
{
    // A draw a plugin issues from its own callback keeps the writers it added.
    if (!renderer.IsCollectingGeometryWriters())
    {
        renderer.SetGeometryWriters(writers, writerCount);
    }
    DrawBlock block{0, nullptr, nullptr};
    const KorvelEffectDataType* type = fResource.NotNull() ? fResource->GetDataType() : nullptr;
    // Inside a callback the block stays all zero, which means no callbacks and a plain insert.
    // This is what stops a plugin's own draw from recursing.
    if (type && !fInDataTypeCallback)
    {
        block = DrawBlock{type->skipNormalDraw, type->onBeforeDraw, type->onAfterDraw};
    }
    // The old value is restored at the end instead of false. Say onBeforeDraw issues a draw: the
    // inner call saves true and puts true back, so the outer call is still marked when its
    // onAfterDraw runs. Only the outermost call returns the flag to false.
    const bool wasInCallback = fInDataTypeCallback;
    fInDataTypeCallback = true;
    void* extra = fData ? fData->GetExtraBytes() : nullptr;
    // Each callback gets its own writer scope and handle scope, both closed when it returns, so
    // the before and after callbacks don't share them.
    auto callback = [&](void (*f)(KorvelShader, void*, KorvelRenderer, KorvelRenderData))
    {
        Renderer::GeometryWriterRAII writersScope(renderer);
        RenderHandle::Scope scope;
        f(reinterpret_cast<KorvelShader>(scope.Add(this, RenderHandle::kShader)), extra,
          reinterpret_cast<KorvelRenderer>(scope.Add(&renderer, RenderHandle::kRenderer)),
          reinterpret_cast<KorvelRenderData>(
              scope.Add(const_cast<RenderData*>(&data), RenderHandle::kRenderData)));
    };
    if (block.fBefore)
    {
        callback(block.fBefore);
    }
    // Skipping the normal draw doesn't skip onAfterDraw, which runs in either case.
    if (block.fSkipNormalDraw == 0)
    {
        InsertDraw(renderer, data);
    }
    if (block.fAfter)
    {
        callback(block.fAfter);
    }
    fInDataTypeCallback = wasInCallback;
}

void Shader::InsertDraw(Renderer& renderer, const RenderData& data)
{
    renderer.TallyTimeDependency(fResource.NotNull() && fResource->IsTimeDependent());
    renderer.Insert(&data, fData);
}

void Shader::Log(const char*) const
{
    Qel_LogPrintf("Shader::Log(%p)::(Effect:%s)\n", static_cast<const void*>(this),
                  fResource.NotNull() ? fResource->GetName().c_str() : "");
}

// The render data only borrows these pointers; fData keeps ownership. A slot whose uniform hasn't
// been created yet gives null.
void Shader::SetUserUniforms(RenderData& data) const
{
    data.fUserUniform0 = fData ? fData->GetUniform(0) : nullptr;
    data.fUserUniform1 = fData ? fData->GetUniform(1) : nullptr;
    data.fUserUniform2 = fData ? fData->GetUniform(2) : nullptr;
    data.fUserUniform3 = fData ? fData->GetUniform(3) : nullptr;
}

void Shader::BeginRender(const RenderTargetInfo&, const RenderData&)
{
    // A node feeding two inputs of a graph is reached twice in one round; the flag makes the
    // second visit do nothing.
    if (fPrepared)
    {
        return;
    }
    fPrepared = true;
    if (!fOffscreenData)
    {
        // Kept for later rounds and freed by the destructor; only the program is chosen again each
        // time.
        fOffscreenData = new RenderData();
    }
    if (fResource.NotNull())
    {
        fOffscreenData->fProgram = fResource->GetProgramMod(ShaderResource::kDefaultMod);
    }
}

void Shader::RenderToTexture(Renderer& renderer, Geometry& geometry)
{
    // Cleared before the early return, so a node without a target of its own can still be prepared
    // in the next round.
    fPrepared = false;
    if (!fTargetTexture || !fOffscreenData)
    {
        return;
    }
    const int width = int(fTargetTexture->GetWidth());
    const int height = int(fTargetTexture->GetHeight());
    if (UsesUniforms())
    {
        SetUserUniforms(*fOffscreenData);
    }
    else if (fData)
    {
        // Effects without uniforms read their parameters from the vertices. The passes of a graph
        // share one quad, so each pass overwrites the values of the previous one just before its
        // own insert.
        float x, y, z, w;
        fData->CopyVertexData(x, y, z, w);
        Geometry::Vertex* vertices = geometry.GetVertexData();
        for (std::uint32_t i = 0; i < geometry.GetVerticesUsed(); ++i)
        {
            vertices[i].ux = x;
            vertices[i].uy = y;
            vertices[i].uz = z;
            vertices[i].uw = w;
        }
    }
    fOffscreenData->fGeometry = &geometry;

    const Rect area(0.f, 0.f, float(width), float(height));
    const std::uint32_t transparent = 0;
    // The pass lasts as long as this object, so the insert has to stay inside its scope.
    OffscreenPass pass(renderer, fFrameBuffer, area, width, height, &transparent);
    renderer.Insert(fOffscreenData, fData);
}

void Shader::CreateRenderTarget(const RenderTargetInfo& info)
{
    // The first target is kept, whatever size or filter a later call asks for.
    if (fTargetTexture)
    {
        return;
    }
    // A pass renders into a texture GLES2 can make: at least one pixel, at
    // most the GPU's largest texture.
    const std::uint32_t maxSize = std::uint32_t(std::max(1, Renderer::GetMaxTextureSize()));
    // With a largest size of 4096, a request for 0 by 5000 pixels becomes 1 by 4096 and is logged.
    const std::uint32_t width = std::min(std::max(info.fWidth, 1u), maxSize);
    const std::uint32_t height = std::min(std::max(info.fHeight, 1u), maxSize);
    if (width != info.fWidth || height != info.fHeight)
    {
        Qel_LogPrintf("WARNING: effect render target of %ux%u pixels clamped to %ux%u\n",
                      unsigned(info.fWidth), unsigned(info.fHeight), unsigned(width),
                      unsigned(height));
    }
    fTargetTexture = new TextureVolatile(fAllocator, width, height, Texture::Format(info.fFormat),
                                         Texture::Filter(info.fFilter), Texture::Wrap(info.fWrap),
                                         Texture::Wrap(info.fWrap));
    // Built on the texture above, so the two are created together and released together.
    fFrameBuffer = new FrameBufferObject(fAllocator, fTargetTexture);
}

void Shader::PushProxy(lua_State* L)
{
    if (fData)
        fData->PushProxy(L);
    else
        lua_pushnil(L);
}

void Shader::ReleaseData()
{
    // The plugin data type hears that its bytes leave the shader; the data
    // itself stays with the shader, which still frees it.
    const KorvelEffectDataType* type = fResource.NotNull() ? fResource->GetDataType() : nullptr;
    if (type && type->onDetach && fData)
    {
        RenderHandle::Scope scope;
        type->onDetach(reinterpret_cast<KorvelShader>(scope.Add(this, RenderHandle::kShader)),
                       fData->GetExtraBytes());
    }
}

// Null until CreateRenderTarget has run.
Texture* Shader::GetTexture() const
{
    return fTargetTexture;
}

bool Shader::UsesUniforms() const
{
    return fResource.NotNull() && fResource->UsesUniforms();
}

bool Shader::IsCompatible(const Geometry& geometry) const
{
    const FormatExtensionList* shaderList =
        fResource.NotNull() ? fResource->GetExtensionList() : nullptr;
    return FormatExtensionList::Compatible(shaderList, geometry.GetExtensionList());
}

} // namespace Qel
