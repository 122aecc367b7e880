// Runs json.decode and json.prettify on arbitrary text in a fresh Lua state
// with the built-in dkjson and json modules preloaded. Lua errors are the
// expected answer to bad input; anything else (a crash, a sanitizer report,
// an error escaping the protected call) is a finding.
//
// The JSON parser is Lua code, invisible to the compiler's coverage, so a
// line hook feeds the line-to-line transitions it takes into libFuzzer's
// extra counters: without them the search has nothing to steer by.
#include "Qel_EmbeddedModules.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <lua.hpp>

namespace
{

constexpr unsigned kCounterCount = 1 << 13;
__attribute__((section("__libfuzzer_extra_counters"))) std::uint8_t gLuaLineCounters[kCounterCount];
unsigned gPreviousLine = 0;

void CountLine(lua_State* L, lua_Debug* ar)
{
    lua_getinfo(L, "S", ar);
    // The two modules: chunk names "json" and "dkjson".
    unsigned line = static_cast<unsigned>(ar->currentline) * 2u + (ar->source[0] == 'j');
    unsigned slot = (line ^ (gPreviousLine * 0x9E3779B1u >> 7)) & (kCounterCount - 1);
    if (gLuaLineCounters[slot] != 0xFF)
    {
        ++gLuaLineCounters[slot];
    }
    gPreviousLine = line;
}

int OpenModule(lua_State* L)
{
    const Qel::EmbeddedModule* m =
        static_cast<const Qel::EmbeddedModule*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (luaL_loadbuffer(L, reinterpret_cast<const char*>(m->data), m->size, m->name) != 0)
    {
        return lua_error(L);
    }
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

void Preload(lua_State* L, const char* name)
{
    for (const Qel::EmbeddedModule* m = Qel::kEmbeddedModules; m->name; ++m)
    {
        if (std::strcmp(m->name, name) == 0)
        {
            lua_getglobal(L, "package");
            lua_getfield(L, -1, "preload");
            lua_pushlightuserdata(L, const_cast<Qel::EmbeddedModule*>(m));
            lua_pushcclosure(L, OpenModule, 1);
            lua_setfield(L, -2, name);
            lua_pop(L, 2);
            return;
        }
    }
    std::abort(); // the build lost a module
}

int Quiet(lua_State*)
{
    return 0;
}

const char kDriver[] = "local json = require 'json'\n"
                       "local text = ...\n"
                       "pcall(json.decode, text)\n"
                       "pcall(json.decode, text, 1, json.null)\n"
                       "pcall(json.prettify, text)\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
    {
        return 0; // large inputs only slow the search down
    }
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushcfunction(L, Quiet);
    lua_setglobal(L, "print");
    Preload(L, "dkjson");
    Preload(L, "json");
    gPreviousLine = 0;
    lua_sethook(L, CountLine, LUA_MASKLINE, 0);
    if (luaL_loadbuffer(L, kDriver, sizeof(kDriver) - 1, "=json_fuzz") != 0)
    {
        std::abort();
    }
    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    if (lua_pcall(L, 1, 0, 0) != 0)
    {
        std::abort(); // require failed or an error got past pcall
    }
    lua_close(L);
    return 0;
}
