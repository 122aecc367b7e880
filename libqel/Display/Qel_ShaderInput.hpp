#pragma once

#include "Qel_Shader.hpp"

#include <string>

namespace Qel
{

// A leaf of an effect graph: "paint1" or "paint2", answering with the
// paint's own first or second texture.
class ShaderInput : public Shader
{
public:
    ShaderInput(Qel_Allocator* allocator, int kind, const std::string& name);

    Shader* Clone(Qel_Allocator* allocator) const override;
    void Prepare(RenderData&, int, int, ShaderResource::ProgramMod) override {}
    void Log(const char* prefix) const override;
    void BeginRender(const RenderTargetInfo& info, const RenderData& data) override;
    Texture* GetTexture() const override { return fSource; }
    void RenderToTexture(Renderer&, Geometry&) override {}
    void CreateRenderTarget(const RenderTargetInfo&) override {}

    const std::string& GetInputName() const { return fInputName; }

private:
    int fKind;
    std::string fInputName;
    Texture* fSource;
};

} // namespace Qel
