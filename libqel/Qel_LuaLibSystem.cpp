/*
 * Builds the `system` table for Lua: a millisecond timer, system and locale queries, listener
 * stubs, helpers for proxy tables and the directory constants. Open registers the functions and
 * then stores one light userdata per named directory, each the address of a byte in a shared
 * static block. ToDirectory goes the other way and turns such an address back into a directory
 * code. Timer and info queries reach the runtime and the platform through the Lua state, and fall
 * back to 0 or nil when those are absent.
 */
#include "Qel_LuaLibSystem.hpp"

#include "KorvelLibrary.h"
#include "Qel_Renderer.hpp"

#include "Qel_LuaContext.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_Runtime.hpp"

#include <cstdlib>
#include <cstring>
#include <string>

namespace Qel
{

namespace
{

// Just the addresses matter here: byte i stands for directory code i, and its content plays no
// part. The block needs kNumDirs entries so that each code has an address of its own.
unsigned char sDirectoryTokens[LuaLibSystem::kNumDirs];

int GetTimer(lua_State* L)
{
    Runtime* runtime = LuaContext::GetRuntime(L);
    lua_pushnumber(L, runtime ? runtime->GetElapsedMS() : 0.0);
    return 1;
}

int GetInfo(lua_State* L)
{
    const char* key = luaL_checkstring(L, 1);
    // The engine answers for itself and its renderer; the platform for the
    // device and the application.
    if (!std::strcmp(key, "build"))
    {
        lua_pushstring(L, KorvelVersionBuildString());
        return 1;
    }
    if (!std::strncmp(key, "GL_", 3))
    {
        // The renderer answers once it exists; before that (the start-up
        // banner) the platform asks its GL context.
        const char* value = Renderer::GetGlString(key);
        // An empty string counts as no answer too, so the platform is asked for the same key next.
        if (value && *value)
        {
            lua_pushstring(L, value);
            return 1;
        }
    }
    MPlatform* platform = LuaContext::GetPlatform(L);
    int n = platform ? platform->PushSystemInfo(L, key) : 0;
    // PushSystemInfo's result is used as the number of values it pushed. Zero becomes an explicit
    // nil, so Lua still gets one result.
    if (n == 0)
    {
        lua_pushnil(L);
        n = 1;
    }
    return n;
}

// Sensor and collision event sources switch on with the first listener and
// off after the last; this host has no sensors that need switching.
int BeginListener(lua_State* L)
{
    luaL_checkstring(L, 1);
    return 0;
}

int EndListener(lua_State* L)
{
    luaL_checkstring(L, 1);
    return 0;
}

int HasEventSource(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    lua_pushboolean(L, !std::strcmp(name, "key") || !std::strcmp(name, "touch") ||
                           !std::strcmp(name, "mouse"));
    return 1;
}

int ProxyIndex(lua_State* L)
{
    return 0;
}

// Stores the value without metamethods. Cutting the stack to three leaves key and value on top,
// where lua_rawset takes them; a plain lua_settable could call back into the table's own
// __newindex handler.
int ProxyNewIndex(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 0;
}

// Files a table in the Lua registry under a string or number key and answers true. Other arguments
// give false instead of a Lua error.
int ProxyRegister(lua_State* L)
{
    const int t = lua_type(L, 1);
    if ((t == LUA_TSTRING || t == LUA_TNUMBER) && lua_istable(L, 2))
    {
        lua_pushvalue(L, 1);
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

// The locale of this host, from the environment (LANG="en_US.UTF-8").
std::string LocaleIdentifier()
{
    const char* lang = std::getenv("LC_ALL");
    // LC_ALL wins over LANG, and an empty variable counts as unset.
    if (!lang || !*lang)
    {
        lang = std::getenv("LANG");
    }
    std::string id =
        (lang && *lang && std::strcmp(lang, "C") && std::strcmp(lang, "POSIX")) ? lang : "en_US";
    // Cuts the encoding or modifier: de_DE.UTF-8 and de_DE@euro both become de_DE.
    const size_t dot = id.find_first_of(".@");
    if (dot != std::string::npos)
    {
        id.erase(dot);
    }
    return id;
}

int GetPreference(lua_State* L)
{
    const char* category = luaL_checkstring(L, 1);
    const char* key = luaL_checkstring(L, 2);
    const std::string id = LocaleIdentifier();
    // pt_BR gives language pt and country BR. Without an underscore sep is npos, so substr returns
    // the whole id as the language and the country is empty.
    const size_t sep = id.find('_');
    const std::string language = id.substr(0, sep);
    const std::string country = sep == std::string::npos ? "" : id.substr(sep + 1);
    if (!std::strcmp(category, "ui") && !std::strcmp(key, "language"))
    {
        lua_pushstring(L, language.c_str());
    }
    else if (!std::strcmp(category, "locale") && !std::strcmp(key, "country"))
    {
        lua_pushstring(L, country.c_str());
    }
    else if (!std::strcmp(category, "locale") && !std::strcmp(key, "identifier"))
    {
        lua_pushstring(L, id.c_str());
    }
    else if (!std::strcmp(category, "locale") && !std::strcmp(key, "language"))
    {
        lua_pushstring(L, language.c_str());
    }
    else
    {
        lua_pushnil(L);
    }
    return 1;
}

struct DirectoryName
{
    const char* name;
    int code;
};

const DirectoryName kDirectories[] = {
    {"ResourceDirectory", LuaLibSystem::kResourceDir},
    {"DocumentsDirectory", LuaLibSystem::kDocumentsDir},
    {"TemporaryDirectory", LuaLibSystem::kTmpDir},
    {"CachesDirectory", LuaLibSystem::kCachesDir},
    {"SystemCachesDirectory", LuaLibSystem::kSystemCachesDir},
    {"PluginsDirectory", LuaLibSystem::kPluginsDir},
    {"VirtualTexturesDirectory", LuaLibSystem::kVirtualTexturesDir},
    {"ApplicationSupportDirectory", LuaLibSystem::kApplicationSupportDir},
};

} // namespace

const unsigned char* LuaLibSystem::DirectoryTokenBase()
{
    return sDirectoryTokens;
}

// Subtracts the block's start from the pointer: the address of byte 7 gives 7, kCachesDir. A value
// that is no light userdata, or an offset outside 0 to 11, gives the default.
int LuaLibSystem::ToDirectory(lua_State* L, int index, int defaultDirectory)
{
    if (!lua_islightuserdata(L, index))
    {
        return defaultDirectory;
    }
    const unsigned char* p = static_cast<const unsigned char*>(lua_touserdata(L, index));
    const std::ptrdiff_t offset = p - sDirectoryTokens;
    return (offset >= 0 && offset < kNumDirs) ? static_cast<int>(offset) : defaultDirectory;
}

int LuaLibSystem::Open(lua_State* L)
{
    static const luaL_Reg kFunctions[] = {
        {"getTimer", &GetTimer},
        {"getInfo", &GetInfo},
        {"getPreference", &GetPreference},
        {"beginListener", &BeginListener},
        {"endListener", &EndListener},
        {"hasEventSource", &HasEventSource},
        {"__proxyindex", &ProxyIndex},
        {"__proxynewindex", &ProxyNewIndex},
        {"__proxyregister", &ProxyRegister},
        {nullptr, nullptr},
    };
    // luaL_register leaves the library table on the stack. Each token is pushed above it, hence
    // index -2 below, and the final pop removes the table.
    luaL_register(L, "system", kFunctions);
    for (const DirectoryName& d : kDirectories)
    {
        lua_pushlightuserdata(L, sDirectoryTokens + d.code);
        lua_setfield(L, -2, d.name);
    }
    lua_pop(L, 1);
    return 0;
}

} // namespace Qel
