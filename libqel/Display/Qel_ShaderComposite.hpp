#pragma once

#include "Qel_Shader.hpp"

#include <map>
#include <string>

namespace Qel
{

struct ShaderLuaProxy;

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
    void Log(const char* prefix) const override;
    void BeginRender(const RenderTargetInfo& info, const RenderData& data) override;
    void RenderToTexture(Renderer& renderer, Geometry& geometry) override;
    bool HasInputs() const override;
    // A graph pushes its node names; a single-pass effect its parameters.
    void PushProxy(lua_State* L) override;
    // The node's parameters (this effect's own for the output node); nil for
    // the "paint1"/"paint2" leaves. Returns 0 when there is no such node.
    int PushNodeProxy(lua_State* L, const char* name);
    bool IsSame(const Shader* other) const override;

    // Before MarkAsRoot: the node's inputs. After it (a graph nested in an
    // outer graph): retargets this graph's "paint1"/"paint2" leaf instead.
    void SetInput(int slot, const SharedPtr<Shader>& input);
    void SetNode(const std::string& name, const SharedPtr<Shader>& node);
    // The graph's output node is this composite itself.
    void SetOutputName(const std::string& name) { fOutputName = name; }
    // Null when the graph has no such node.
    Shader* FindNode(const std::string& name) const;
    const SharedPtr<Shader>& GetInput(int slot) const { return fInputs[slot & 1]; }
    const std::map<std::string, SharedPtr<Shader>>& GetNodes() const { return fNodes; }

protected:
    void InsertDraw(Renderer& renderer, const RenderData& data) override;

private:
    void UpdateQuad(float width, float height);

    std::map<std::string, SharedPtr<Shader>> fNodes;
    SharedPtr<Shader> fInputs[2];
    std::string fOutputName;
    Geometry* fQuad;
    ShaderLuaProxy* fProxy;
    bool fIsRoot;
};

} // namespace Qel
