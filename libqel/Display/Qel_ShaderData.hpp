#pragma once

#include "Qel_SharedPtr.hpp"

#include <cstdint>

struct Qel_Allocator;
struct lua_State;

namespace Qel
{

class Shader;
class ShaderResource;
struct ShaderLuaProxy;
class Uniform;

// The parameter values of one effect shader: four per-vertex floats, or up
// to four uniforms, as the effect's kernel declares them.
class ShaderData
{
public:
    enum
    {
        kNumSlots = 4
    };

    explicit ShaderData(const SharedPtr<ShaderResource>& resource);
    ~ShaderData();

    ShaderData(const ShaderData&) = delete;
    ShaderData& operator=(const ShaderData&) = delete;

    // Same resource, same values (uniforms recreated).
    ShaderData* Clone(Qel_Allocator* allocator) const;

    // Makes the slot's uniform when it has none yet (slot 0..3).
    void InitializeUniform(Qel_Allocator* allocator, int slot, int dataType);
    Uniform* GetUniform(int slot) const;

    float GetVertexData(int slot) const;
    void CopyVertexData(float& x, float& y, float& z, float& w) const;
    void SetVertexData(int slot, float value);

    // Lua side of the parameters: a number, or a table for vectors and
    // matrices. Push returns the number of values pushed.
    int PushUniform(lua_State* L, int slot) const;
    void SetUniformFromLua(lua_State* L, int valueIndex, int slot);
    // Lua access by parameter name; unknown names push nothing / are not handled.
    int PushValue(lua_State* L, const char* name) const;
    bool SetValue(lua_State* L, const char* name, int valueIndex);

    // The userdata of these parameters (the effect as Lua sees it).
    void PushProxy(lua_State* L);

    // The uniforms go to the owner's release queue (pointers cleared).
    void QueueRelease();
    void DidChange();

    // Records the shader that uses this data; later calls keep the first.
    void SetShader(Shader* shader);
    Shader* GetShader() const { return fShader; }
    SharedPtr<ShaderResource> GetResource() const { return fResource.Lock(); }

    // The zero-filled bytes the effect's plugin data type asks for (null
    // without any): the userData of its callbacks.
    void* GetExtraBytes() const { return fExtraBytes; }
    std::uint32_t GetExtraSize() const { return fExtraSize; }

private:
    WeakPtr<ShaderResource> fResource;
    float fVertexData[kNumSlots];
    Uniform* fUniforms[kNumSlots];
    Shader* fShader;
    ShaderLuaProxy* fProxy;
    unsigned char* fExtraBytes;
    std::uint32_t fExtraSize;
};

} // namespace Qel
