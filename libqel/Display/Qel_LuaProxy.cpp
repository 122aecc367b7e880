#include "Qel_LuaProxy.hpp"

#include "Qel_Lua.hpp"

#include "Qel_LuaProxyVTable.hpp"
#include "Qel_LuaProxyable.hpp"

#include <lua.hpp>

#include <cstring>

namespace Qel
{

namespace
{
const char kProxyMetatable[] = "Proxy";

// The proxy of the table at index 1 for a property handler made by
// PushHandler, whose upvalues are the "_proxy" key and the proxies'
// metatable: saves hashing the key's text and looking the metatable up on
// every property access. Null when the table has no proxy of ours (a script
// may store any value, another kind of userdata included, under the key).
LuaProxy* HandlerProxy(lua_State* L)
{
    if (!lua_istable(L, 1))
    {
        return LuaProxy::GetProxy(L, 1); // raises the error
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_rawget(L, 1);
    // Full userdata only: a light one has no metatable of its own.
    void* box = lua_touserdata(L, -1);
    if (box && lua_getmetatable(L, -1))
    {
        LuaProxy* proxy =
            lua_rawequal(L, -1, lua_upvalueindex(2)) && lua_type(L, -2) == LUA_TUSERDATA
                ? *static_cast<LuaProxy**>(box)
                : nullptr;
        lua_pop(L, 2);
        return proxy;
    }
    lua_pop(L, 1);
    return nullptr;
}
} // namespace

void LuaProxy::Initialize(lua_State* L)
{
    luaL_newmetatable(L, kProxyMetatable);
    lua_pushcfunction(L, &LuaProxy::Finalize);
    lua_setfield(L, -2, "__gc");
    Lua::SealMetatable(L, -1);
    lua_pop(L, 1);
}

void LuaProxy::PushHandler(lua_State* L, lua_CFunction handler)
{
    lua_pushliteral(L, "_proxy");
    luaL_getmetatable(L, kProxyMetatable);
    if (lua_isnil(L, -1))
    {
        lua_pop(L, 1);
        Initialize(L);
        luaL_getmetatable(L, kProxyMetatable);
    }
    lua_pushcclosure(L, handler, 2);
}

LuaProxy::LuaProxy(lua_State* L, LuaProxyable& object, const LuaProxyVTable& delegate,
                   const char* className)
    : fObject(&object), fDelegate(&delegate), fExtensionsDelegate(nullptr), fRef(kNoRef)
{
    LuaProxy** box = static_cast<LuaProxy**>(lua_newuserdata(L, sizeof(LuaProxy*)));
    *box = this;
    luaL_getmetatable(L, kProxyMetatable);
    if (lua_isnil(L, -1))
    {
        // Contexts made without the engine libraries still free proxies.
        lua_pop(L, 1);
        Initialize(L);
        luaL_getmetatable(L, kProxyMetatable);
    }
    lua_setmetatable(L, -2);
    CreateTable(L, className);
    lua_pop(L, 1);
}

LuaProxy::~LuaProxy() = default;

void LuaProxy::CreateTable(lua_State* L, const char* className)
{
    const int userdata = lua_gettop(L);
    lua_createtable(L, 0, 2);
    const int table = lua_gettop(L);
    if (fRef == kNoRef)
    {
        lua_pushvalue(L, table);
        fRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    lua_pushvalue(L, userdata);
    lua_setfield(L, table, "_proxy");
    lua_getfield(L, LUA_REGISTRYINDEX, className);
    lua_setfield(L, table, "_class");
    lua_getglobal(L, "Runtime");
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, "_proxy");
        lua_setmetatable(L, table);
    }
    lua_settop(L, userdata);
}

int LuaProxy::PushTable(lua_State* L) const
{
    if (fRef == kNoRef)
    {
        lua_pushnil(L);
    }
    else
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, fRef);
    }
    return 1;
}

void LuaProxy::AcquireTableRef(lua_State* L)
{
    if (fRef == kNoRef)
    {
        lua_pushvalue(L, -1);
        fRef = luaL_ref(L, LUA_REGISTRYINDEX);
    }
}

void LuaProxy::ReleaseTableRef(lua_State* L)
{
    if (fRef != kNoRef)
    {
        luaL_unref(L, LUA_REGISTRYINDEX, fRef);
        fRef = kNoRef;
    }
}

void LuaProxy::Invalidate(lua_State* L)
{
    if (fRef != kNoRef)
    {
        PushTable(L);
        if (lua_istable(L, -1))
        {
            lua_pushnil(L);
            lua_setfield(L, -2, "_proxy");
            lua_pushnil(L);
            lua_setfield(L, -2, "_class");
            lua_pushnil(L);
            lua_setmetatable(L, -2);
        }
        lua_pop(L, 1);
    }
    if (fObject)
    {
        // Clears fObject through the object's own bookkeeping.
        fObject->DetachProxy();
        fObject = nullptr;
    }
}

LuaProxy* LuaProxy::GetProxy(lua_State* L, int index)
{
    if (!lua_istable(L, index))
    {
        luaL_error(L, "ERROR: table expected. If this is a function call, you might have used "
                      "'.' instead of ':'");
        return nullptr;
    }
    index = index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
    lua_pushliteral(L, "_proxy");
    lua_rawget(L, index);
    // Only our own "_proxy" userdata counts: a script may store any value,
    // another kind of userdata included, under that key.
    LuaProxy* proxy = static_cast<LuaProxy*>(Lua::ToUserdataOf(L, -1, kProxyMetatable));
    lua_pop(L, 1);
    return proxy;
}

LuaProxyable* LuaProxy::GetProxyable(lua_State* L, int index)
{
    LuaProxy* proxy = GetProxy(L, index);
    return proxy ? proxy->fObject : nullptr;
}

bool LuaProxy::IsProxy(lua_State* L, int index)
{
    if (!lua_istable(L, index))
    {
        return false;
    }
    index = index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
    lua_pushliteral(L, "_proxy");
    lua_rawget(L, index);
    const bool result = Lua::TestUserdata(L, -1, kProxyMetatable) != nullptr;
    lua_pop(L, 1);
    return result;
}

int LuaProxy::Finalize(lua_State* L)
{
    LuaProxy** box = static_cast<LuaProxy**>(luaL_checkudata(L, 1, kProxyMetatable));
    LuaProxy* proxy = *box;
    *box = nullptr;
    if (proxy)
    {
        if (proxy->fObject)
        {
            proxy->fObject->DetachProxy();
        }
        delete proxy;
    }
    return 0;
}

int LuaProxy::Index(lua_State* L)
{
    LuaProxy* proxy = HandlerProxy(L);
    if (!proxy || !proxy->fObject)
    {
        return 0;
    }
    const char* key = Lua::ToKey(L, 2);
    if (lua_isnoneornil(L, 2))
    {
        return luaL_error(L, "ERROR: nil key supplied for property lookup.");
    }
    int n = proxy->fDelegate->ValueForKey(L, *proxy->fObject, key);
    if (n == 0 && proxy->fExtensionsDelegate && proxy->fObject)
    {
        n = proxy->fExtensionsDelegate->ValueForKey(L, *proxy->fObject, key);
    }
    if (n > 0)
    {
        return n;
    }
    // Raw: a script that dropped the field must not send us round again.
    lua_pushliteral(L, "_class");
    lua_rawget(L, 1);
    if (!lua_istable(L, -1))
    {
        lua_pushnil(L);
        return 1;
    }
    lua_pushvalue(L, 2);
    lua_gettable(L, -2);
    return 1;
}

int LuaProxy::NewIndex(lua_State* L)
{
    LuaProxy* proxy = HandlerProxy(L);
    if (!proxy || !proxy->fObject)
    {
        return 0;
    }
    const int keyType = lua_type(L, 2);
    const char* key = nullptr;
    if (keyType == LUA_TSTRING)
    {
        std::size_t length = 0;
        key = lua_tolstring(L, 2, &length);
        // Positions are written far more than anything else: a number
        // written to "x" or "y" of an object without extensions goes
        // straight to the position when its kind allows.
        if (length == 1 && (key[0] == 'x' || key[0] == 'y') && !proxy->fExtensionsDelegate &&
            lua_type(L, 3) == LUA_TNUMBER &&
            proxy->fDelegate->SetPosition(L, *proxy->fObject, key[0] == 'y', lua_tonumber(L, 3)))
        {
            return 0;
        }
        key = std::strlen(key) == length ? key : nullptr; // as Lua::ToKey
    }
    else if (keyType == LUA_TNUMBER)
    {
        // lua_tostring converts a number key in place; the raw set uses it so.
        key = lua_tostring(L, 2);
    }
    if (proxy->fExtensionsDelegate &&
        proxy->fExtensionsDelegate->SetValueForKey(L, *proxy->fObject, key, 3))
    {
        return 0;
    }
    if (proxy->fObject && proxy->fDelegate->SetValueForKey(L, *proxy->fObject, key, 3))
    {
        return 0;
    }
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 0;
}

int LuaProxy::Register(lua_State* L)
{
    const int keyType = lua_type(L, 1);
    if ((keyType == LUA_TSTRING || keyType == LUA_TNUMBER) && lua_istable(L, 2))
    {
        // Integer keys of the registry belong to its references; a number
        // name is kept under its text so that it cannot overwrite one.
        lua_pushstring(L, lua_tostring(L, 1));
        lua_pushvalue(L, 2);
        lua_settable(L, LUA_REGISTRYINDEX);
        lua_pushboolean(L, 1);
    }
    else
    {
        lua_pushboolean(L, 0);
    }
    return 1;
}

} // namespace Qel
