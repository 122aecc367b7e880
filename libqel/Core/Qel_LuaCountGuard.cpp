#include "Qel_LuaCountGuard.hpp"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <initializer_list>

extern "C" int luaopen_lpeg(lua_State* L);

namespace Qel
{
namespace LuaCountGuard
{

namespace
{

// The largest pattern size or repetition count a game may ask lpeg for. The
// module turns a number n into n nodes (and p^n into n copies of p) with an
// int size, so 2^31 overflows and 1e9 takes minutes; a million is far beyond
// what a grammar needs.
constexpr double kLpegCountLimit = 1048576.0;

// Upvalues: 1 the original function, 2 its name, 3 lo, 4 hi, 5 the mask.
int GuardedCall(lua_State* L)
{
    const double lo = lua_tonumber(L, lua_upvalueindex(3));
    const double hi = lua_tonumber(L, lua_upvalueindex(4));
    const auto mask = static_cast<std::uint32_t>(lua_tonumber(L, lua_upvalueindex(5)));
    const int n = lua_gettop(L);
    for (int i = 1; i <= n && i <= 32; ++i)
    {
        if ((mask & (1u << (i - 1))) == 0 || lua_type(L, i) != LUA_TNUMBER)
        {
            continue;
        }
        const double v = lua_tonumber(L, i);
        if (!(v >= lo && v <= hi))
        {
            return luaL_error(L, "bad argument #%d to '%s' (number out of range)", i,
                              lua_tostring(L, lua_upvalueindex(2)));
        }
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, n, LUA_MULTRET);
    return lua_gettop(L);
}

} // namespace

void Wrap(lua_State* L, int table, const char* name, double lo, double hi, std::uint32_t arguments)
{
    table = table < 0 && table > LUA_REGISTRYINDEX ? lua_gettop(L) + table + 1 : table;
    lua_getfield(L, table, name);
    if (!lua_isfunction(L, -1))
    {
        lua_pop(L, 1);
        return;
    }
    lua_pushstring(L, name);
    lua_pushnumber(L, lo);
    lua_pushnumber(L, hi);
    lua_pushnumber(L, static_cast<double>(arguments));
    lua_pushcclosure(L, &GuardedCall, 5);
    lua_setfield(L, table, name);
}

int OpenLpeg(lua_State* L)
{
    lua_pushcfunction(L, &luaopen_lpeg);
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    const int module = lua_gettop(L);
    if (!lua_istable(L, module))
    {
        return 1;
    }
    // The pattern metatable (its __index is the module table): reached
    // through a pattern made before any function is replaced.
    lua_getfield(L, module, "P");
    lua_pushboolean(L, 1);
    lua_call(L, 1, 1);
    const bool hasMetatable = lua_getmetatable(L, -1) != 0;
    lua_remove(L, -1 - (hasMetatable ? 1 : 0));
    const int metatable = hasMetatable ? lua_gettop(L) : 0;

    // Every function takes patterns (a number is a pattern of that many
    // characters) or counts, except the subject position of match.
    lua_pushnil(L);
    while (lua_next(L, module) != 0)
    {
        const bool wrap = lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1);
        lua_pop(L, 1);
        if (wrap)
        {
            const char* name = lua_tostring(L, -1);
            // Replacing the value of an existing key keeps the walk valid.
            Wrap(L, module, name, -kLpegCountLimit, kLpegCountLimit,
                 std::strcmp(name, "match") == 0 ? 1u : kAllArguments);
        }
    }
    if (metatable)
    {
        for (const char* op :
             {"__add", "__sub", "__mul", "__div", "__pow", "__unm", "__len", "__call"})
        {
            Wrap(L, metatable, op, -kLpegCountLimit, kLpegCountLimit);
        }
        lua_pop(L, 1);
    }
    return 1;
}

} // namespace LuaCountGuard
} // namespace Qel
