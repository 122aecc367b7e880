/*
 * Forwards each overridden shader call to the shader held in fTarget, so what is drawn and which
 * texture comes back depend on the present target. While the target is null the drawing calls do
 * nothing, GetTexture gives null and HasInputs gives false.
 */
#include "Qel_ShaderProxy.hpp"

#include "Qel_Log.hpp"

#include <string>

namespace Qel
{

ShaderProxy::ShaderProxy(Qel_Allocator* allocator, const SharedPtr<Shader>& target)
    : Shader(allocator, SharedPtr<ShaderResource>(), nullptr), fTarget(target)
{
}

void ShaderProxy::Log(const char* prefix) const
{
    const char* p = prefix ? prefix : "";
    Qel_LogPrintf("%sShaderProxy::Log(%p)\n", p, static_cast<const void*>(this));
    if (fTarget.NotNull())
    {
        // The target's lines are indented four spaces deeper; the temporary string lives until the
        // call returns.
        fTarget->Log((std::string(p) + "    ").c_str());
    }
}

void ShaderProxy::BeginRender(const RenderTargetInfo& info, const RenderData& data)
{
    if (fTarget.NotNull())
        fTarget->BeginRender(info, data);
}

Texture* ShaderProxy::GetTexture() const
{
    return fTarget.NotNull() ? fTarget->GetTexture() : nullptr;
}

void ShaderProxy::RenderToTexture(Renderer& renderer, Geometry& geometry)
{
    if (fTarget.NotNull())
        fTarget->RenderToTexture(renderer, geometry);
}

void ShaderProxy::CreateRenderTarget(const RenderTargetInfo& info)
{
    if (fTarget.NotNull())
        fTarget->CreateRenderTarget(info);
}

bool ShaderProxy::HasInputs() const
{
    return fTarget.NotNull() && fTarget->HasInputs();
}

} // namespace Qel
