#pragma once

#include "Qel_ProgramHeader.hpp"
#include "Qel_ShaderResource.hpp"
#include "Qel_ShaderTypes.hpp"
#include "Qel_SharedPtr.hpp"

#include <functional>
#include <memory>
#include <set>
#include <string>

struct KorvelEffectDataType;
struct KorvelShellTransform;
struct KorvelVertexExtension;
struct Qel_Allocator;
struct lua_State;

namespace Qel
{

class FormatExtensionList;
class Program;
class Shader;
class Texture;
struct VertexAttributeSupport;

// Turns effect names into shaders. One per display: it keeps a private Lua
// state in which the kernels (Lua tables with GLSL sources) are evaluated,
// caches one prototype per loaded effect and hands out clones of it.
//
// Shaders returned by FindOrLoad belong to the caller (a paint); the default
// shaders belong to the factory. Programs are made with `allocator`.
class ShaderFactory
{
public:
    ShaderFactory(Qel_Allocator* allocator, const ProgramHeader& header,
                  const char* backendName = "glBackend");
    ~ShaderFactory();

    ShaderFactory(const ShaderFactory&) = delete;
    ShaderFactory& operator=(const ShaderFactory&) = delete;

    // Compiler errors report kernel line numbers (display default
    // "isShaderCompilerVerbose"). Affects programs made afterwards.
    void SetCompilerVerbose(bool verbose) { fCompilerVerbose = verbose; }
    // Or follow a flag that lives elsewhere (the display default itself),
    // read each time a program is made; null goes back to the stored value.
    void FollowCompilerVerbose(const bool* flag) { fCompilerVerboseFlag = flag; }
    bool IsCompilerVerbose() const
    {
        return fCompilerVerboseFlag ? *fCompilerVerboseFlag : fCompilerVerbose;
    }

    // The shell followed by the default kernel: textured fills. Null only
    // when the built-in shell could not be loaded.
    Shader* GetDefaultShader() const { return fDefaultShader; }
    // "filter.color", made on first use: untextured colour fills.
    Shader* GetDefaultColorShader();

    // A shared 1x1 opaque white texture for colour paints, so that effects
    // that read the fill texture of a colour fill see white. Until the
    // display has a texture factory, this is the paints' default texture.
    const SharedPtr<Texture>& GetDefaultTexture();

    // A new shader for the effect (owned by the caller), or null.
    Shader* FindOrLoad(const ShaderTypes::EffectName& name);
    // The same; `refused` tells whether the effect exists but could not be
    // loaded (the reason is logged already).
    Shader* FindOrLoad(const ShaderTypes::EffectName& name, bool& refused);
    Shader* FindOrLoad(ShaderTypes::Category category, const char* name);

    // graphics.defineEffect / undefineEffect / listEffects.
    bool DefineEffect(lua_State* L, int index);
    bool UndefineEffect(lua_State* L, int index);
    void ListEffects(lua_State* L, ShaderTypes::Category category);

    // Shell + kernel sources into a program (the shell's contract is in the
    // built-in "shell_default_gl" kernel).
    Program* NewProgram(const char* shellVertex, const char* shellFragment,
                        const char* kernelVertex, const char* kernelFragment,
                        ShaderResource::ProgramMod mod) const;

    // ---- plug-in registries (effect data types, shell transforms, vertex
    // extensions), kept in the private state; kernels name them. `L` is the
    // caller's state, where a wrong block size is reported.
    bool RegisterDataType(lua_State* L, const char* name, const KorvelEffectDataType* block);
    bool RegisterShellTransform(lua_State* L, const char* name, const KorvelShellTransform* block);
    bool RegisterVertexExtension(lua_State* L, const char* name,
                                 const KorvelVertexExtension* extension);
    // True when the name was registered; the entry is gone either way.
    bool UnregisterDataType(const char* name);
    bool UnregisterShellTransform(const char* name);
    bool UnregisterVertexExtension(const char* name);
    // The registered extension's list, or null.
    std::shared_ptr<FormatExtensionList> FindVertexExtension(const char* name) const;
    // External information: the value on top of L's stack is stored (and
    // popped) under kind and name in a table of L's registry; it stays alive
    // until cleared.
    void SetExternalInfo(lua_State* L, const char* name, const char* kind);
    void ClearExternalInfo(lua_State* L, const char* name, const char* kind);
    // What the GPU offers for extra vertex attributes (the display asks its
    // renderer); without an answer there is no room for any.
    void SetVertexAttributeSupportQuery(std::function<void(VertexAttributeSupport&)> query)
    {
        fSupportQuery = std::move(query);
    }
    void GetVertexAttributeSupport(VertexAttributeSupport& support) const;

    lua_State* GetLuaState() const { return fL; }
    Qel_Allocator* GetAllocator() const { return fAllocator; }

private:
    bool Initialize();
    SharedPtr<ShaderResource> NewShaderResource(ShaderTypes::Category category, const char* name,
                                                const char* kernelVertex,
                                                const char* kernelFragment);
    Shader* NewShaderPrototype(lua_State* L, int kernelIndex,
                               const SharedPtr<ShaderResource>& resource);
    Shader* FindPrototype(ShaderTypes::Category category, const char* name, int stubIndex) const;
    Shader* LoadKernel(ShaderTypes::Category category, const char* name, int stubIndex);
    Shader* LoadKernelNow(ShaderTypes::Category category, const char* name, int stubIndex);
    // Null when the graph cannot be built; `problem` then says why when the
    // graph itself is at fault (a cycle, a missing node).
    Shader* NewComposite(lua_State* L, int graphIndex, int stubIndex, const char** problem);
    Shader* NewNodeShader(lua_State* L, int nodeIndex, int stubIndex);
    struct GraphBuild;
    void BuildNode(GraphBuild& build, const std::string& name, bool asInput);
    void PushGraphStubs(lua_State* L, int graphIndex);
    void ReadRegistrations(lua_State* L, int kernelIndex, ShaderResource& resource);

    Qel_Allocator* fAllocator;
    Shader* fDefaultShader;
    Shader* fDefaultColorShader;
    lua_State* fL;
    SharedPtr<Texture> fDefaultTexture;
    Program* fShellProgram;
    Program* fDefaultKernelProgram;
    ProgramHeader fProgramHeader;
    const char* fBackendName;
    bool fCompilerVerbose;
    const bool* fCompilerVerboseFlag;
    std::function<void(VertexAttributeSupport&)> fSupportQuery;
    // Effects whose kernels are being loaded, outermost first: a graph that
    // names an effect still on this list names itself.
    std::set<std::string> fLoading;
    // Set by LoadKernel: the effect exists but made no shader.
    bool fLoadRefused = false;
    // Why the last node shader could not be made, when a graph is at fault.
    const char* fNodeProblem = nullptr;
};

} // namespace Qel
