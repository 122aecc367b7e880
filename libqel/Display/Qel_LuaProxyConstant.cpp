#include "Qel_LuaProxyConstant.hpp"
#include "Qel_Lua.hpp"

#include "Qel_LuaProxyVTable.hpp"
#include "Qel_LuaProxyable.hpp"

#include <lua.hpp>

namespace Qel
{

namespace
{

const char kConstantMetatable[] = "ProxyConstant";

// Tables asked through a constant have no object to look at.
class NullProxyable : public LuaProxyable
{
public:
    void PushProxy(lua_State*) const override {}
    LuaProxy* GetProxy() const override { return nullptr; }
    void DetachProxy() override {}
};

const NullProxyable kNullProxyable;

} // namespace

void LuaProxyConstant::Initialize(lua_State* L)
{
    luaL_newmetatable(L, kConstantMetatable);
    lua_pushcfunction(L, &LuaProxyConstant::Index);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, &LuaProxyConstant::Finalize);
    lua_setfield(L, -2, "__gc");
    Lua::SealMetatable(L, -1);
    lua_pop(L, 1);
}

// The userdata deletes this constant when collected, so it must come from new and be pushed only
// once.
void LuaProxyConstant::Push(lua_State* L)
{
    LuaProxyConstant** box =
        static_cast<LuaProxyConstant**>(lua_newuserdata(L, sizeof(LuaProxyConstant*)));
    *box = this;
    luaL_getmetatable(L, kConstantMetatable);
    if (lua_isnil(L, -1))
    {
        lua_pop(L, 1);
        Initialize(L);
        luaL_getmetatable(L, kConstantMetatable);
    }
    // Set last, so Finalize can never meet a box whose pointer is not yet stored.
    lua_setmetatable(L, -2);
}

int LuaProxyConstant::Index(lua_State* L)
{
    LuaProxyConstant** box =
        static_cast<LuaProxyConstant**>(luaL_checkudata(L, 1, kConstantMetatable));
    if (!*box)
    {
        return 0;
    }
    const int keyType = lua_type(L, 2);
    if (keyType != LUA_TSTRING && keyType != LUA_TNUMBER)
    {
        return 0;
    }
    return (*box)->fDelegate->ValueForKey(L, kNullProxyable, lua_tostring(L, 2));
}

int LuaProxyConstant::Finalize(lua_State* L)
{
    LuaProxyConstant** box =
        static_cast<LuaProxyConstant**>(luaL_checkudata(L, 1, kConstantMetatable));
    // The box is nulled afterwards, so a second call deletes null and a late read in Index returns
    // nothing.
    delete *box;
    *box = nullptr;
    return 0;
}

} // namespace Qel
