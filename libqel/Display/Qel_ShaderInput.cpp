/*
 * A leaf shader that renders nothing itself: BeginRender picks one of the paint's textures by
 * input name, and GetTexture hands out that unowned pointer, which is null until then.
 */
#include "Qel_ShaderInput.hpp"

#include "Qel_Log.hpp"
#include "Qel_RenderData.hpp"

namespace Qel
{

ShaderInput::ShaderInput(Qel_Allocator* allocator, int kind, const std::string& name)
    : Shader(allocator, SharedPtr<ShaderResource>(), nullptr), fKind(kind), fInputName(name),
      fSource(nullptr)
{
}

Shader* ShaderInput::Clone(Qel_Allocator* allocator) const
{
    return new ShaderInput(allocator, fKind, fInputName);
}

void ShaderInput::Log(const char* prefix) const
{
    Qel_LogPrintf("%sShaderInput::Log(%p)::(InputSource:%s)\n", prefix ? prefix : "",
                  static_cast<const void*>(this), fInputName.c_str());
}

void ShaderInput::BeginRender(const RenderTargetInfo&, const RenderData& data)
{
    if (fKind == 0 || fKind == 1)
    {
        // Every name other than "paint1" selects the second texture.
        fSource = fInputName == "paint1" ? data.fFillTexture0 : data.fFillTexture1;
    }
}

} // namespace Qel
