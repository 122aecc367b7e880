/*
 * Renders effects whose inputs are other shaders, by drawing each input into a texture that the
 * next pass samples. Prepare takes the pass size from the source texture, readies the inputs and
 * points the fill textures at their results; InsertDraw then runs the passes and adds the final
 * draw. Prepare therefore has to come before Draw. The input slots drive rendering, while the
 * named nodes serve lookups from Lua and the retargeting of leaves.
 */
#include "Qel_ShaderComposite.hpp"

#include "Qel_Geometry.hpp"
#include "Qel_Log.hpp"
#include "Qel_RenderData.hpp"
#include "Qel_Renderer.hpp"
#include "Qel_ShaderData.hpp"
#include "Qel_ShaderLuaProxy.hpp"
#include "Qel_ShaderProxy.hpp"
#include "Qel_Texture.hpp"

#include <lua.hpp>

#include <string>

namespace Qel
{

ShaderComposite::ShaderComposite(Qel_Allocator* allocator,
                                 const SharedPtr<ShaderResource>& resource, ShaderData* data)
    : Shader(allocator, resource, data), fQuad(nullptr), fProxy(nullptr), fIsRoot(false)
{
}

// Nodes and inputs are members, so they are let go after this body but before the base part. One
// that dies then can still reach fOwner through its parent link and queue its textures.
ShaderComposite::~ShaderComposite()
{
    if (fProxy)
    {
        // Its node proxy goes: the data's detach notice.
        ReleaseData();
    }
    ShaderLuaProxy::Release(fProxy);
    ReleaseResource(fQuad);
    fQuad = nullptr;
}

// Only the resource and the parameter values carry over. The copy starts with no inputs, nodes,
// output name or root mark.
Shader* ShaderComposite::Clone(Qel_Allocator* allocator) const
{
    return new ShaderComposite(allocator, fResource, fData ? fData->Clone(allocator) : nullptr);
}

void ShaderComposite::UpdateQuad(float width, float height)
{
    if (!fQuad)
    {
        fQuad = new Geometry(fAllocator, Geometry::kTriangleStrip, 4, 0, false);
    }
    // Each row is x, y, u, v in triangle strip order. For a 200 by 100 source the third row is
    // 200, 0, 1, 0.
    const float corners[4][4] = {
        {0, 0, 0, 0}, {0, height, 0, 1}, {width, 0, 1, 0}, {width, height, 1, 1}};
    const std::uint8_t white[4] = {255, 255, 255, 255};
    // Resets the count so that the appends below refill the four vertices instead of adding to
    // those of the last call.
    fQuad->SetVerticesUsed(0);
    for (const auto& c : corners)
    {
        Geometry::Vertex vertex;
        vertex.Zero();
        vertex.Set(c[0], c[1], c[2], c[3], white, nullptr);
        vertex.q = 1.0f;
        fQuad->Append(vertex);
    }
    fQuad->Invalidate();
}

void ShaderComposite::Prepare(RenderData& data, int width, int height,
                              ShaderResource::ProgramMod mod)
{
    if (HasInputs() && data.fFillTexture0)
    {
        // The size has to be read here, before the lines further down replace fFillTexture0 with
        // the first input's result.
        const Texture* source = data.fFillTexture0;
        RenderTargetInfo info;
        info.fWidth = source->GetWidth();
        info.fHeight = source->GetHeight();
        // Whatever the source holds, the passes render into RGBA: GLES2
        // cannot render into one-byte (or RGB on some drivers) targets.
        info.fFormat = std::uint32_t(Texture::kRGBA);
        info.fFilter = std::uint32_t(source->GetFilter());
        info.fWrap = 0;
        UpdateQuad(float(info.fWidth), float(info.fHeight));
        BeginRender(info, data);
    }
    Shader::Prepare(data, width, height, mod);
    // The final draw samples what the passes produced instead of the source. An empty slot leaves
    // the fill texture as it was.
    if (fInputs[0].NotNull())
        data.fFillTexture0 = fInputs[0]->GetTexture();
    if (fInputs[1].NotNull())
        data.fFillTexture1 = fInputs[1]->GetTexture();
}

void ShaderComposite::InsertDraw(Renderer& renderer, const RenderData& data)
{
    // The passes into the node textures copy their vertices with the same
    // writers as the final draw.
    if (HasInputs() && fQuad)
    {
        // This also reaches the composite's own pass. Without a target of its own it draws nothing
        // there, but fPrepared is cleared and the next Prepare can begin again.
        RenderToTexture(renderer, *fQuad);
    }
    Shader::InsertDraw(renderer, data);
}

void ShaderComposite::Log(const char* prefix) const
{
    const char* p = prefix ? prefix : "";
    Qel_LogPrintf("%sShaderComposite::Log(%p)::(Effect:%s)\n", p, static_cast<const void*>(this),
                  fResource.NotNull() ? fResource->GetName().c_str() : "");
    for (const auto& node : fNodes)
    {
        Qel_LogPrintf("[%s %p] map_size:%d\n", node.first.c_str(),
                      static_cast<const void*>(node.second.Get()), int(fNodes.size()));
    }
    const std::string inner = std::string(p) + "    ";
    for (const SharedPtr<Shader>& input : fInputs)
    {
        // An input that is this very composite is passed over, as it would log itself without end.
        if (input.NotNull() && input.Get() != this)
            input->Log(inner.c_str());
    }
}

void ShaderComposite::BeginRender(const RenderTargetInfo& info, const RenderData& data)
{
    // Tested here as well as in the base, because the base call returns nothing that tells whether
    // this round had already begun.
    if (fPrepared)
    {
        return;
    }
    // Comes first because it creates the fOffscreenData that the second loop writes to, and
    // because it sets fPrepared before the inputs are visited.
    Shader::BeginRender(info, data);
    for (int i = 0; i < 2; ++i)
    {
        if (fInputs[i].NotNull())
            fInputs[i]->BeginRender(info, data);
    }
    for (int i = 0; i < 2; ++i)
    {
        if (fInputs[i].IsNull())
            continue;
        // The target must exist before GetTexture is asked for it, or this node's pass would be
        // given a null texture.
        fInputs[i]->CreateRenderTarget(info);
        Texture* texture = fInputs[i]->GetTexture();
        if (i == 0)
            fOffscreenData->fFillTexture0 = texture;
        else
            fOffscreenData->fFillTexture1 = texture;
    }
}

// Inputs go first, depth first, so their textures are filled before this node's pass samples them.
void ShaderComposite::RenderToTexture(Renderer& renderer, Geometry& geometry)
{
    for (const SharedPtr<Shader>& input : fInputs)
    {
        if (input.NotNull())
            input->RenderToTexture(renderer, geometry);
    }
    Shader::RenderToTexture(renderer, geometry);
}

bool ShaderComposite::HasInputs() const
{
    return fInputs[0].NotNull() || fInputs[1].NotNull();
}

// A single-pass effect, with neither nodes nor an output name, answers false even when compared
// with itself.
bool ShaderComposite::IsSame(const Shader* other) const
{
    return other == this && (!fNodes.empty() || !fOutputName.empty());
}

void ShaderComposite::PushProxy(lua_State* L)
{
    if (fNodes.empty() && fOutputName.empty())
    {
        Shader::PushProxy(L);
        return;
    }
    ShaderLuaProxy::Push(L, this, ShaderLuaProxy::kComposite, fProxy);
}

int ShaderComposite::PushNodeProxy(lua_State* L, const char* name)
{
    if (!name)
    {
        return 0;
    }
    Shader* node = FindNode(name);
    if (!node)
    {
        return 0;
    }
    if (node == this)
    {
        // The base version is named on purpose: the override would push the whole graph again
        // instead of this effect's parameters.
        Shader::PushProxy(L);
        return 1;
    }
    // Changes made through the node reach the paint that owns this graph.
    if (!node->GetOwner() && !node->GetParent())
    {
        node->SetParent(this);
    }
    node->PushProxy(L);
    return 1;
}

void ShaderComposite::SetInput(int slot, const SharedPtr<Shader>& input)
{
    if (slot != 0 && slot != 1)
    {
        return;
    }
    // Once marked as root, the input slots stay as they are and only the leaf's shader changes. A
    // leaf that is missing or isn't a ShaderProxy leaves the call without effect.
    if (!fIsRoot)
    {
        fInputs[slot] = input;
        return;
    }
    auto it = fNodes.find(slot == 0 ? "paint1" : "paint2");
    if (it != fNodes.end())
    {
        if (ShaderProxy* proxy = dynamic_cast<ShaderProxy*>(it->second.Get()))
            proxy->SetShader(input);
    }
}

void ShaderComposite::SetNode(const std::string& name, const SharedPtr<Shader>& node)
{
    fNodes[name] = node;
}

Shader* ShaderComposite::FindNode(const std::string& name) const
{
    // The output name is tried first, so it hides a node stored under the same name.
    if (!fOutputName.empty() && name == fOutputName)
        return const_cast<ShaderComposite*>(this);
    auto it = fNodes.find(name);
    return it != fNodes.end() ? it->second.Get() : nullptr;
}

} // namespace Qel
