/*
 * Stores the parameter values of one shader, as uniforms or as plain vertex floats depending on
 * what the resource uses, along with a plugin's extra bytes. Lua reads and writes by name: the
 * resource turns the name into an index, where those below kNumSlots are value slots and higher
 * ones are plugin properties. Writes are reported through the shader's owning paint, and do so
 * silently when there is none. The resource is locked for each use and may be gone by then.
 */
#include "Qel_ShaderData.hpp"

#include "Qel_MPaintObserver.hpp"
#include "Qel_Paint.hpp"
#include "Qel_Shader.hpp"
#include "Qel_ShaderLuaProxy.hpp"
#include "Qel_ShaderResource.hpp"
#include "Qel_Uniform.hpp"

#include "KorvelLua.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>

namespace Qel
{

namespace
{

// Null while no shader is set, and also when the shader has no paint up its parent links.
Paint* OwnerPaint(const Shader* shader)
{
    return shader ? shader->FindOwner() : nullptr;
}

} // namespace

ShaderData::ShaderData(const SharedPtr<ShaderResource>& resource)
    : fResource(resource), fVertexData{0, 0, 0, 0}, fUniforms{nullptr, nullptr, nullptr, nullptr},
      fShader(nullptr), fProxy(nullptr), fExtraBytes(nullptr), fExtraSize(0)
{
    const KorvelEffectDataType* type = resource.NotNull() ? resource->GetDataType() : nullptr;
    if (type && type->extraSpace)
    {
        fExtraSize = type->extraSpace;
        // The trailing parentheses zero the bytes, so a plugin starts from a known state.
        fExtraBytes = new unsigned char[fExtraSize]();
    }
}

// Uniforms already handed over by QueueRelease are null here, which makes the deletes harmless.
ShaderData::~ShaderData()
{
    ShaderLuaProxy::Release(fProxy);
    for (Uniform*& uniform : fUniforms)
    {
        delete uniform;
        uniform = nullptr;
    }
    delete[] fExtraBytes;
}

// If the resource is gone, the vertex values are copied and the result gets no extra bytes. The
// copy belongs to no shader until one takes it.
ShaderData* ShaderData::Clone(Qel_Allocator* allocator) const
{
    SharedPtr<ShaderResource> resource = fResource.Lock();
    ShaderData* result = new ShaderData(resource);
    if (resource.NotNull() && resource->UsesUniforms())
    {
        for (int i = 0; i < kNumSlots; ++i)
        {
            const Uniform* source = fUniforms[i];
            // Slots never written stay empty in the copy too; SetValue creates them on first use.
            if (!source)
                continue;
            Uniform* copy = new Uniform(allocator, source->GetDataType());
            const float* values = source->GetData();
            float* target = copy->GetData();
            for (std::uint32_t k = 0; k < source->GetNumValues() && values && target; ++k)
                target[k] = values[k];
            result->fUniforms[i] = copy;
        }
    }
    else
    {
        for (int i = 0; i < kNumSlots; ++i)
            result->fVertexData[i] = fVertexData[i];
    }
    if (fExtraBytes && result->fExtraBytes)
    {
        // A plain byte copy: a pointer a plugin keeps in there ends up in both objects.
        std::memcpy(result->fExtraBytes, fExtraBytes, std::min(fExtraSize, result->fExtraSize));
    }
    return result;
}

void ShaderData::InitializeUniform(Qel_Allocator* allocator, int slot, int dataType)
{
    // An existing uniform is kept, even if another type is asked for.
    if (slot < 0 || slot >= kNumSlots || fUniforms[slot])
    {
        return;
    }
    // A type out of range, such as -1, falls back to a scalar.
    if (dataType < 0 || dataType >= Uniform::kNumDataTypes)
        dataType = Uniform::kScalar;
    fUniforms[slot] = new Uniform(allocator, Uniform::DataType(dataType));
    // Render data filled by SetUserUniforms before this point holds null for the slot, so the
    // paint is told that its uniforms changed.
    if (Paint* paint = OwnerPaint(fShader))
    {
        paint->Invalidate(Paint::kShaderUniformDataFlag);
    }
}

Uniform* ShaderData::GetUniform(int slot) const
{
    return (slot >= 0 && slot < kNumSlots) ? fUniforms[slot] : nullptr;
}

float ShaderData::GetVertexData(int slot) const
{
    // Reads clamp where writes ignore: slot -1 reads slot 0, and a slot past the end reads the
    // last one.
    slot = slot < 0 ? 0 : (slot >= kNumSlots ? kNumSlots - 1 : slot);
    return fVertexData[slot];
}

void ShaderData::CopyVertexData(float& x, float& y, float& z, float& w) const
{
    x = fVertexData[0];
    y = fVertexData[1];
    z = fVertexData[2];
    w = fVertexData[3];
}

void ShaderData::SetVertexData(int slot, float value)
{
    if (slot < 0 || slot >= kNumSlots)
    {
        return;
    }
    fVertexData[slot] = value;
    // These values travel in the vertices, so it is the paint's vertex data that has to be marked
    // out of date.
    if (Paint* paint = OwnerPaint(fShader))
    {
        paint->Invalidate(Paint::kShaderVertexDataFlag);
    }
}

// Returns the number of Lua values pushed. A single value comes back as a bare number, more as an
// array, so four values fill indices 1 to 4.
int ShaderData::PushUniform(lua_State* L, int slot) const
{
    const Uniform* uniform = GetUniform(slot);
    if (!uniform || !uniform->GetData())
    {
        return 0;
    }
    const std::uint32_t count = uniform->GetNumValues();
    const float* values = uniform->GetData();
    if (count == 1)
    {
        lua_pushnumber(L, values[0]);
        return 1;
    }
    lua_createtable(L, int(count), 0);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        lua_pushnumber(L, values[i]);
        // The number just pushed is on top, which puts the table at -2; the call also pops the
        // number.
        lua_rawseti(L, -2, int(i) + 1);
    }
    return 1;
}

// For a uniform of four values, the table {1, 2} stores 1, 2, 0, 0, while the number 0.5 stores
// 0.5 four times. Anything Lua can't convert to a number counts as 0.
void ShaderData::SetUniformFromLua(lua_State* L, int valueIndex, int slot)
{
    Uniform* uniform = GetUniform(slot);
    if (!uniform || !uniform->GetData())
    {
        return;
    }
    const std::uint32_t count = uniform->GetNumValues();
    float* values = uniform->GetData();
    if (count == 1)
    {
        values[0] = float(lua_tonumber(L, valueIndex));
    }
    else if (lua_istable(L, valueIndex))
    {
        // A short table fills the rest with zero.
        const std::uint32_t length = std::uint32_t(lua_objlen(L, valueIndex));
        for (std::uint32_t i = 0; i < count; ++i)
        {
            float v = 0.0f;
            if (i < length)
            {
                lua_rawgeti(L, valueIndex, int(i) + 1);
                v = float(lua_tonumber(L, -1));
                // Keeps the stack level, so a valueIndex counted from the top still means the same
                // table in the next turn.
                lua_pop(L, 1);
            }
            values[i] = v;
        }
    }
    else
    {
        const float v = float(lua_tonumber(L, valueIndex));
        for (std::uint32_t i = 0; i < count; ++i)
            values[i] = v;
    }
    uniform->Invalidate();
    DidChange();
}

// Returns how many values were pushed. 0 stands for an unknown name, a lost resource, an empty
// uniform slot or a plugin error.
int ShaderData::PushValue(lua_State* L, const char* name) const
{
    SharedPtr<ShaderResource> resource = fResource.Lock();
    if (resource.IsNull())
    {
        return 0;
    }
    const int index = resource->GetDataIndex(name);
    if (index < 0)
    {
        return 0;
    }
    if (index >= kNumSlots)
    {
        // A property of the effect's plugin data type.
        const KorvelEffectDataType* type = resource->GetDataType();
        if (!type || !type->getProperty)
        {
            return 0;
        }
        // Remembered so that an error can drop whatever the plugin left. The message is used only
        // if it is a string above this level, and it is read before the stack is cut.
        const int top = lua_gettop(L);
        int hadError = 0;
        // Plugin properties count from zero: index kNumSlots + 1 is property 1.
        const int count = type->getProperty(L, index - kNumSlots, fExtraBytes, &hadError);
        if (hadError)
        {
            const bool message = count > 0 && lua_gettop(L) > top && lua_type(L, -1) == LUA_TSTRING;
            KorvelLuaWarning(L, "Error in 'getData()'%s%s", message ? ": " : "",
                             message ? lua_tostring(L, -1) : "");
            lua_settop(L, top);
            return 0;
        }
        return count;
    }
    if (resource->UsesUniforms())
    {
        return PushUniform(L, index);
    }
    lua_pushnumber(L, GetVertexData(index));
    return 1;
}

bool ShaderData::SetValue(lua_State* L, const char* name, int valueIndex)
{
    SharedPtr<ShaderResource> resource = fResource.Lock();
    if (resource.IsNull())
    {
        return false;
    }
    const int index = resource->GetDataIndex(name);
    if (index < 0)
    {
        return false;
    }
    if (index >= kNumSlots)
    {
        const KorvelEffectDataType* type = resource->GetDataType();
        if (!type || !type->setProperty)
        {
            return false;
        }
        const int top = lua_gettop(L);
        // Starts as 1, so a plugin that never touches it is taken to have changed something.
        int changed = 1;
        int hadError = 0;
        const bool handled = type->setProperty(L, index - kNumSlots, valueIndex, fExtraBytes,
                                               &changed, &hadError) != 0;
        if (hadError)
        {
            const bool message = lua_gettop(L) > top && lua_type(L, -1) == LUA_TSTRING;
            KorvelLuaWarning(L, "Error in 'setData()'%s%s", message ? ": " : "",
                             message ? lua_tostring(L, -1) : "");
            lua_settop(L, top);
            return false;
        }
        // Anything the plugin left on the stack is dropped, since this function reports only
        // through its return value.
        lua_settop(L, top);
        if (changed)
        {
            DidChange();
        }
        return handled;
    }
    if (resource->UsesUniforms())
    {
        // Uniforms are created on the first write. Without this step SetUniformFromLua would find
        // an empty slot and ignore the value.
        if (!fUniforms[index])
        {
            InitializeUniform(fShader ? fShader->GetAllocator() : nullptr, index,
                              resource->GetUniformDataType(name));
        }
        SetUniformFromLua(L, valueIndex, index);
    }
    else
    {
        SetVertexData(index, float(lua_tonumber(L, valueIndex)));
    }
    return true;
}

void ShaderData::PushProxy(lua_State* L)
{
    ShaderLuaProxy::Push(L, this, ShaderLuaProxy::kData, fProxy);
}

void ShaderData::QueueRelease()
{
    Paint* paint = OwnerPaint(fShader);
    MPaintObserver* observer = paint ? paint->GetObserver() : nullptr;
    for (Uniform*& uniform : fUniforms)
    {
        if (!uniform)
            continue;
        // The observer takes over the uniform here. Emptying the slot afterwards keeps the
        // destructor from freeing it a second time.
        if (observer)
            observer->QueueRelease(uniform);
        else
            delete uniform;
        uniform = nullptr;
    }
}

// Asks only for a redraw of the stage and sets no flag on the paint. Without a paint or an
// observer it does nothing.
void ShaderData::DidChange()
{
    Paint* paint = OwnerPaint(fShader);
    if (paint && paint->GetObserver())
    {
        paint->GetObserver()->InvalidateStage();
    }
}

void ShaderData::SetShader(Shader* shader)
{
    // The first shader stays for good; later calls are ignored, so the link can be neither moved
    // nor cleared.
    if (!fShader)
        fShader = shader;
}

} // namespace Qel
