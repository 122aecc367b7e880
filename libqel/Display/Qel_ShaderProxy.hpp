#pragma once

#include "Qel_Shader.hpp"

namespace Qel
{

// Stands in a graph for another node; retargeted when a graph is nested as
// a node of an outer graph, so that its "paint1" reads the outer input.
class ShaderProxy : public Shader
{
public:
    ShaderProxy(Qel_Allocator* allocator, const SharedPtr<Shader>& target);

    void SetShader(const SharedPtr<Shader>& target) { fTarget = target; }
    const SharedPtr<Shader>& GetShader() const { return fTarget; }

    void Log(const char* prefix) const override;
    void BeginRender(const RenderTargetInfo& info, const RenderData& data) override;
    Texture* GetTexture() const override;
    void RenderToTexture(Renderer& renderer, Geometry& geometry) override;
    void CreateRenderTarget(const RenderTargetInfo& info) override;
    bool HasInputs() const override;

private:
    SharedPtr<Shader> fTarget;
};

} // namespace Qel
