#include "Qel_LuaProxy.hpp"

#include "Qel_Lua.hpp"

#include "Qel_LuaProxyVTable.hpp"
#include "Qel_LuaProxyable.hpp"

#include <lua.hpp>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <random>

namespace Qel
{

namespace
{
const char kProxyMetatable[] = "Proxy";

// A number fixed for the process and unknown to scripts, from the system's
// random source (falling back to addresses and the clock, which still
// differ from run to run).
std::uintptr_t MakeProxySealKey()
{
    std::uintptr_t key = 0;
    try
    {
        std::random_device source;
        key = (static_cast<std::uintptr_t>(source()) << 32) ^ source();
    }
    catch (const std::exception&)
    {
        key = reinterpret_cast<std::uintptr_t>(&key) * 0x9E3779B97F4A7C15ull ^
              static_cast<std::uintptr_t>(
                  std::chrono::steady_clock::now().time_since_epoch().count());
    }
    return key;
}

// Set before main (proxies are made for a Lua state, never during static
// construction), and read without a guard on every property access.
const std::uintptr_t kProxySealKey = MakeProxySealKey();

// The "_proxy" userdata: the proxy (null once freed) and a seal over it and
// the block's own address. Only a block made here carries a matching seal.
// The metatable cannot tell (the debug library lets a script give any
// userdata the proxies' metatable), and some userdata hold bytes a script
// chose, but a seal needs the key, which no function hands to a script nor
// lets it read from a block. So a foreign userdata under "_proxy" is never
// read as a proxy, and the check costs no metatable look-up.
struct SealedProxyBox
{
    LuaProxy* fProxy;
    std::uintptr_t fSeal;

    static std::uintptr_t SealOf(const SealedProxyBox* box, const LuaProxy* proxy)
    {
        return reinterpret_cast<std::uintptr_t>(box) ^ reinterpret_cast<std::uintptr_t>(proxy) ^
               kProxySealKey;
    }
    void Set(LuaProxy* proxy)
    {
        fProxy = proxy;
        fSeal = SealOf(this, proxy);
    }
};

// Our box at `index`, or null for any other value.
[[gnu::always_inline]] inline SealedProxyBox* ToSealedBox(lua_State* L, int index)
{
    // A light userdata has no length; a full one of another size is not ours.
    auto* box = static_cast<SealedProxyBox*>(lua_touserdata(L, index));
    return box && lua_objlen(L, index) == sizeof(SealedProxyBox) &&
                   box->fSeal == SealedProxyBox::SealOf(box, box->fProxy)
               ? box
               : nullptr;
}

// The proxy of the table at index 1 for a property handler made by
// PushHandler, whose upvalue is the "_proxy" key: saves hashing the key's
// text on every property access. Null when the table has no proxy of ours
// (a script may store any value, another kind of userdata included, under
// the key). Leaves the key's value on top of the stack.
[[gnu::always_inline]] inline LuaProxy* HandlerProxy(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TTABLE)
    {
        return LuaProxy::GetProxy(L, 1); // raises the error
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_rawget(L, 1);
    const SealedProxyBox* box = ToSealedBox(L, -1);
    return box ? box->fProxy : nullptr;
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
    lua_pushcclosure(L, handler, 1);
}

LuaProxy::LuaProxy(lua_State* L, LuaProxyable& object, const LuaProxyVTable& delegate,
                   const char* className)
    : fObject(&object), fDelegate(&delegate), fExtensionsDelegate(nullptr), fRef(kNoRef)
{
    static_cast<SealedProxyBox*>(lua_newuserdata(L, sizeof(SealedProxyBox)))->Set(this);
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
    const SealedProxyBox* box = ToSealedBox(L, -1);
    lua_pop(L, 1);
    return box ? box->fProxy : nullptr;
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
    const bool result = ToSealedBox(L, -1) != nullptr;
    lua_pop(L, 1);
    return result;
}

int LuaProxy::Finalize(lua_State* L)
{
    // A foreign userdata a script gave the proxies' metatable holds nothing
    // of ours; a box freed already (a script may call this) holds null.
    SealedProxyBox* box = ToSealedBox(L, 1);
    LuaProxy* proxy = box ? box->fProxy : nullptr;
    if (box)
    {
        box->Set(nullptr);
    }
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
    lua_pop(L, 1);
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
    // A number key is converted to its text in place, as the raw set below
    // stores it; any other key that is not a string has none.
    std::size_t length = 0;
    const char* key = lua_tolstring(L, 2, &length);
    // Positions are written far more than anything else: a value written to
    // "x" or "y" of an object without extensions goes straight to the
    // position when its kind allows (read as a number, as the kind's
    // SetValueForKey reads it: 0 for anything that is none). The "_proxy"
    // value is still on the stack: called with fewer than three arguments,
    // index 2 or 3 can be that userdata, which reads as no key and as 0,
    // exactly as the missing argument would.
    if (length == 1 && (key[0] == 'x' || key[0] == 'y') && !proxy->fExtensionsDelegate &&
        proxy->fDelegate->SetPosition(L, *proxy->fObject, key[0] == 'y', lua_tonumber(L, 3)))
    {
        return 0;
    }
    lua_pop(L, 1);
    if (key && std::strlen(key) != length)
    {
        key = nullptr; // as Lua::ToKey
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
