/*
 * Gives Lua a userdata box over a C++ shader object that the box does not own. Push reuses the box
 * recorded in the caller's slot or makes a new one. Box and slot point at each other, so whichever
 * side goes first clears the link.
 */
#include "Qel_ShaderLuaProxy.hpp"

#include "Qel_ShaderComposite.hpp"
#include "Qel_ShaderData.hpp"
#include "Qel_WeakProxyTable.hpp"

#include <lua.hpp>

namespace Qel
{

namespace
{
namespace ShaderLuaProxyLocal
{

const char kMetatableName[] = "Qel.ShaderProxy";
// Registry key of the weak table object pointer -> userdata.
const char kProxies = 0;

ShaderLuaProxy* CheckBox(lua_State* L)
{
    return static_cast<ShaderLuaProxy*>(luaL_checkudata(L, 1, kMetatableName));
}

int Index(lua_State* L)
{
    ShaderLuaProxy* box = CheckBox(L);
    // The type test comes first because lua_tostring would accept a number and convert it in
    // place.
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
    if (!box->fObject || !key)
    {
        // Returning no results makes the read yield nil.
        return 0;
    }
    if (box->fKind == ShaderLuaProxy::kComposite)
    {
        return static_cast<ShaderComposite*>(box->fObject)->PushNodeProxy(L, key);
    }
    return static_cast<ShaderData*>(box->fObject)->PushValue(L, key);
}

int NewIndex(lua_State* L)
{
    ShaderLuaProxy* box = CheckBox(L);
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
    // Node names cannot be assigned; unknown parameters are ignored.
    if (box->fObject && key && box->fKind == ShaderLuaProxy::kData)
    {
        // Index 3 is the assigned value: __newindex receives box, key, value.
        static_cast<ShaderData*>(box->fObject)->SetValue(L, key, 3);
    }
    return 0;
}

int Finalize(lua_State* L)
{
    ShaderLuaProxy* box = CheckBox(L);
    if (box->fSlot && *box->fSlot == box)
    {
        *box->fSlot = nullptr;
    }
    box->fSlot = nullptr;
    box->fObject = nullptr;
    return 0;
}

int ToString(lua_State* L)
{
    lua_pushfstring(L, "ShaderEffect: %p", lua_topointer(L, 1));
    return 1;
}

const luaL_Reg kMethods[] = {{"__index", &Index},
                             {"__newindex", &NewIndex},
                             {"__gc", &Finalize},
                             {"__tostring", &ToString},
                             {nullptr, nullptr}};

} // namespace ShaderLuaProxyLocal
} // namespace

void ShaderLuaProxy::Push(lua_State* L, void* object, Kind kind, ShaderLuaProxy*& slot)
{
    using namespace ShaderLuaProxyLocal;
    if (!object)
    {
        lua_pushnil(L);
        return;
    }
    // An address can be reused by a later object: only the live box counts.
    if (slot && slot->fObject == object && WeakProxyTable::PushRecorded(L, &kProxies, object, slot))
    {
        return;
    }
    // Unlinks a box that could not be reused, so its later finalizer has no slot to touch.
    Release(slot);
    auto* box = static_cast<ShaderLuaProxy*>(
        WeakProxyTable::NewBox(L, sizeof(ShaderLuaProxy), kMetatableName, kMethods));
    box->fObject = object;
    box->fKind = kind;
    // The slot's address is kept, so the slot must stay in place until Release or the finalizer
    // runs.
    box->fSlot = &slot;
    slot = box;
    WeakProxyTable::Record(L, &kProxies, object);
}

void ShaderLuaProxy::Release(ShaderLuaProxy*& slot)
{
    if (slot)
    {
        // Lua may hold the userdata longer than the object lives; with a null object, reads give
        // nil and writes do nothing.
        slot->fObject = nullptr;
        slot->fSlot = nullptr;
        slot = nullptr;
    }
}

} // namespace Qel
