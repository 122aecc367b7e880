/*
 * Ties a native wrapper to a Lua userdata through a registry table keyed by the wrapper's own
 * address. The constructor stores the entry, Push looks it up and the destructor clears it, and
 * all three first check through the counter that the Lua state is still there. The Lua helpers
 * after the class turn byte addresses into small integers, which ToFilePath uses to read an
 * optional directory argument.
 */
#include "Qel_UserdataWrapper.hpp"

#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_RefCounter.hpp"
#include "Qel_String.hpp"

#include <cstddef>

namespace Qel
{

namespace
{
const char kWrapperTable[] = "userdataWrapper";
}

UserdataWrapper::UserdataWrapper() : fCounter(nullptr), fL(nullptr), fObject(nullptr) {}

UserdataWrapper::UserdataWrapper(const WeakLuaStateRef& handle, void* object,
                                 const char* metatableName)
    : fCounter(nullptr), fL(handle.fL), fObject(object)
{
    RefCounter::RetainWeak(fCounter, handle.fCounter);
    if (RefCounter::IsValid(fCounter) && fL)
    {
        PushWrapperTable(fL);
        lua_pushlightuserdata(fL, this);
        Lua::PushUserdata(fL, this, metatableName);
        // The stack is table, key, userdata, so -3 is the table; lua_rawset takes the upper two
        // and the pop removes the table.
        lua_rawset(fL, -3);
        lua_pop(fL, 1);
    }
}

UserdataWrapper::~UserdataWrapper()
{
    if (RefCounter::IsValid(fCounter) && fL)
    {
        PushWrapperTable(fL);
        lua_pushlightuserdata(fL, this);
        // Storing nil removes the entry, so a later wrapper at the same address cannot find this
        // one's userdata.
        lua_pushnil(fL);
        lua_rawset(fL, -3);
        lua_pop(fL, 1);
    }
    // Done even when the Lua state is gone, because the constructor retains unconditionally.
    RefCounter::ReleaseWeak(fCounter);
}

int UserdataWrapper::Push() const
{
    if (!RefCounter::IsValid(fCounter) || !fL)
    {
        return 0;
    }
    PushWrapperTable(fL);
    lua_pushlightuserdata(fL, const_cast<UserdataWrapper*>(this));
    lua_rawget(fL, -2);
    lua_remove(fL, -2);
    return 1;
}

void UserdataWrapper::PushWrapperTable(lua_State* L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kWrapperTable);
    if (lua_istable(L, -1))
    {
        return;
    }
    lua_pop(L, 1);
    lua_newtable(L);
    lua_newtable(L);
    // The second table becomes the metatable of the first.
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    // lua_setfield consumes this copy, which leaves the table on top for the caller.
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kWrapperTable);
}

UserdataWrapper* UserdataWrapper::FinalizedSentinel()
{
    // Its state pointer is null, so Push on it returns 0 and its destructor makes no Lua calls.
    static UserdataWrapper sSentinel;
    return &sSentinel;
}

namespace Lua
{

void SetFieldNumber(lua_State* L, const char* key, size_t keyLength, float value)
{
    lua_pushlstring(L, key, keyLength);
    lua_pushnumber(L, value);
    lua_settable(L, -3);
}

bool IsEnumPointer(const void* base, const void* token, int count)
{
    const std::ptrdiff_t offset =
        static_cast<const unsigned char*>(token) - static_cast<const unsigned char*>(base);
    return offset >= 0 && offset < count;
}

int EnumForPointer(const void* base, const void* token, int count, int defaultValue)
{
    const std::ptrdiff_t offset =
        static_cast<const unsigned char*>(token) - static_cast<const unsigned char*>(base);
    // With a count of 5, the token at base + 3 gives 3, while base + 5 and base - 1 give
    // defaultValue.
    return (offset >= 0 && offset < count) ? static_cast<int>(offset) : defaultValue;
}

namespace
{

// The static block whose byte addresses are the Lua directory tokens.
unsigned char sDirectoryTokens[MPlatform::kNumDirs];

} // namespace

const void* DirectoryTokenBase()
{
    return sDirectoryTokens;
}

int ToFilePath(lua_State* L, MPlatform& platform, int i, String& path)
{
    const int t = lua_type(L, i);
    const char* name = (t == LUA_TSTRING || t == LUA_TNUMBER) ? lua_tostring(L, i) : nullptr;
    int next = i + 1;
    int directory = MPlatform::kResourceDir;
    if (lua_islightuserdata(L, next))
    {
        // A token before the block's start is no directory either: offsets
        // are checked in both directions.
        directory = EnumForPointer(DirectoryTokenBase(), lua_touserdata(L, next),
                                   MPlatform::kNumDirs, MPlatform::kResourceDir);
        // A light userdata is consumed even when it is no directory token; the directory then
        // stays kResourceDir.
        next = i + 2;
    }
    platform.PathForFile(name, directory, 0, path);
    return next;
}

} // namespace Lua

} // namespace Qel
