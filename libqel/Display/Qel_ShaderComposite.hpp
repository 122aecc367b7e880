#pragma once

#include "Qel_Shader.hpp"

#include <map>
#include <string>

namespace Qel
{

// Every effect shader the factory hands out. A single-pass effect has no
// inputs; a multi-pass one renders its inputs into textures first.
class ShaderComposite : public Shader
{
public:
    ShaderComposite(Qel_Allocator* allocator, const SharedPtr<ShaderResource>& resource,
                    ShaderData* data);
    ~ShaderComposite() override;

    void MarkAsRoot() override { fIsRoot = true; }
    Shader* Clone(Qel_Allocator* allocator) const override;
    void Prepare(RenderData& data, int width, int height, ShaderResource::ProgramMod mod) override;
    void Draw(Renderer& renderer, const RenderData& data, const GeometryWriter* writers = nullptr,
              std::uint32_t writerCount = 1) override;
    void Log(const char* prefix) const override;
    void BeginRender(const RenderTargetInfo& info, const RenderData& data) override;
    void RenderToTexture(Renderer& renderer, Geometry& geometry) override;
    bool HasInputs() const override;
    bool IsSame(const Shader* other) const override;

    void SetInput(int slot, const SharedPtr<Shader>& input);
    void SetNode(const std::string& name, const SharedPtr<Shader>& node);
    // Null when the graph has no such node.
    Shader* FindNode(const std::string& name) const;
    const std::map<std::string, SharedPtr<Shader>>& GetNodes() const { return fNodes; }

private:
    void UpdateQuad(float width, float height);

    std::map<std::string, SharedPtr<Shader>> fNodes;
    SharedPtr<Shader> fInputs[2];
    Geometry* fQuad;
    bool fIsRoot;
};

} // namespace Qel
