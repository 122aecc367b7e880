#include "Qel_ShaderLuaProxy.hpp"

#include "Qel_ShaderComposite.hpp"
#include "Qel_ShaderData.hpp"

#include <lua.hpp>

namespace Qel
{

namespace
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
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
    if (!box->fObject || !key)
    {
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

void PushProxyTable(lua_State* L)
{
    lua_pushlightuserdata(L, const_cast<char*>(&kProxies));
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
    {
        return;
    }
    lua_pop(L, 1);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, const_cast<char*>(&kProxies));
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

} // namespace

void ShaderLuaProxy::Push(lua_State* L, void* object, Kind kind, ShaderLuaProxy*& slot)
{
    if (!object)
    {
        lua_pushnil(L);
        return;
    }
    PushProxyTable(L);
    lua_pushlightuserdata(L, object);
    lua_rawget(L, -2);
    // An address can be reused by a later object: only the live box counts.
    if (slot && slot->fObject == object && lua_touserdata(L, -1) == slot)
    {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);

    Release(slot);
    ShaderLuaProxy* box = static_cast<ShaderLuaProxy*>(lua_newuserdata(L, sizeof(ShaderLuaProxy)));
    box->fObject = object;
    box->fKind = kind;
    box->fSlot = &slot;
    if (luaL_newmetatable(L, kMetatableName))
    {
        lua_pushcfunction(L, &Index);
        lua_setfield(L, -2, "__index");
        lua_pushcfunction(L, &NewIndex);
        lua_setfield(L, -2, "__newindex");
        lua_pushcfunction(L, &Finalize);
        lua_setfield(L, -2, "__gc");
        lua_pushcfunction(L, &ToString);
        lua_setfield(L, -2, "__tostring");
    }
    lua_setmetatable(L, -2);
    slot = box;
    lua_pushlightuserdata(L, object);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_remove(L, -2);
}

void ShaderLuaProxy::Release(ShaderLuaProxy*& slot)
{
    if (slot)
    {
        slot->fObject = nullptr;
        slot->fSlot = nullptr;
        slot = nullptr;
    }
}

} // namespace Qel
