/*
 * Gives plugins shared ways to build a Lua library table, read arguments and write JSON objects. A
 * library's functions share one userdata slot for a listener reference, released when Lua collects
 * that userdata. Numeric arguments pass through one truncating and clamping routine that also
 * tells the caller when to warn.
 */
#include "Qel_PluginSupport.hpp"
#include "Qel_Lua.hpp"

#include "KorvelLua.h"
#include "Qel_LocalServices.hpp"
#include "system/Qel_Uuid.hpp"

#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <string>

namespace Qel
{
namespace PluginSupport
{

namespace
{

int FreeSlot(lua_State* L)
{
    void** slot = static_cast<void**>(lua_touserdata(L, 1));
    if (slot && *slot)
    {
        // The slot is cleared after its reference is deleted, so a second run of the finalizer
        // finds nothing to free.
        KorvelLuaDeleteRef(L, static_cast<KorvelLuaRef>(*slot));
        *slot = nullptr;
    }
    return 0;
}

} // namespace

void PushLibrary(lua_State* L, const char* metatableName, const luaL_Reg functions[])
{
    lua_newtable(L);
    const int table = lua_gettop(L);
    void** slot = static_cast<void**>(lua_newuserdata(L, sizeof(void*)));
    *slot = nullptr;
    // True only the first time a name is registered, so the finalizer is installed once. The
    // metatable is pushed either way, ready to be attached below.
    if (luaL_newmetatable(L, metatableName))
    {
        PushFunction(L, &FreeSlot);
        lua_setfield(L, -2, "__gc");
        Qel::Lua::SealMetatable(L, -1);
    }
    lua_setmetatable(L, -2);
    const int upvalue = lua_gettop(L);
    for (const luaL_Reg* f = functions; f->name; ++f)
    {
        lua_pushvalue(L, upvalue);
        Qel::Lua::PushFunction(L, f->func, 1);
        lua_setfield(L, table, f->name);
    }
    // Leaves just the library table on the stack; the userdata lives on through the functions'
    // upvalues.
    lua_settop(L, table);
}

void PushFunction(lua_State* L, int (*f)(lua_State*))
{
    Qel::Lua::PushFunction(L, f);
}

bool Text(lua_State* L, int i, const char* function, const char* what, std::string& out,
          const char* outcome)
{
    const int type = lua_type(L, i);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
    {
        KorvelLuaWarning(L, "%s: argument #%d (%s) must be a string or a number, got %s; %s",
                         function, i, what, lua_typename(L, type), outcome);
        return false;
    }
    size_t length = 0;
    // For a number, lua_tolstring converts the stack slot itself, so the argument has string type
    // afterwards.
    const char* s = lua_tolstring(L, i, &length);
    out.assign(s, length);
    return true;
}

// Fractions that truncate onto a bound don't count as clamped. With a range of 0 to 10, -0.5 gives
// 0 and 10.9 gives 10, both unclamped, while -1 and 11 are clamped. The 9.2e18 limits keep the
// cast within 64 bits. NaN gives 0 even if the range excludes it.
std::int64_t Truncate(double value, std::int64_t minimum, std::int64_t maximum, bool& clamped)
{
    clamped = false;
    if (std::isnan(value))
    {
        return 0;
    }
    if (value <= static_cast<double>(minimum) - 1.0 || value < -9.2e18)
    {
        clamped = value < static_cast<double>(minimum);
        return minimum;
    }
    if (value >= static_cast<double>(maximum) + 1.0 || value > 9.2e18)
    {
        clamped = value > static_cast<double>(maximum);
        return maximum;
    }
    const std::int64_t whole = static_cast<std::int64_t>(std::trunc(value));
    // Catches what truncation moves out of range: with a minimum of 1, 0.5 becomes 0 and is raised
    // to 1.
    if (whole < minimum || whole > maximum)
    {
        clamped = true;
        return whole < minimum ? minimum : maximum;
    }
    return whole;
}

std::int64_t Whole(lua_State* L, int i, const char* function, const char* what,
                   std::int64_t minimum, std::int64_t maximum)
{
    // Tests the real type, so a numeric string such as "12" also gives 0, without a warning.
    if (lua_type(L, i) != LUA_TNUMBER)
    {
        return 0;
    }
    bool clamped = false;
    const std::int64_t value = Truncate(lua_tonumber(L, i), minimum, maximum, clamped);
    if (clamped && what)
    {
        KorvelLuaWarning(L, "%s: %s is out of range; %lld is used", function, what,
                         static_cast<long long>(value));
    }
    else if (clamped)
    {
        KorvelLuaWarning(L, "%s: argument #%d is out of range; %lld is used", function, i,
                         static_cast<long long>(value));
    }
    return value;
}

std::string NewUuid()
{
    return Uuid::NewRandom();
}

JsonObject& JsonObject::Add(const char* key, const std::string& text)
{
    fWriter.Key(key).String(text);
    return *this;
}

JsonObject& JsonObject::Add(const char* key, double number)
{
    fWriter.Key(key).Number(number);
    return *this;
}

JsonObject& JsonObject::AddInteger(const char* key, std::int64_t number)
{
    fWriter.Key(key).Integer(number);
    return *this;
}

std::string JsonObject::Text() const
{
    // Closes a copy, so more pairs can be added and Text called again.
    JsonWriter closed = fWriter;
    return closed.EndObject().Text();
}

} // namespace PluginSupport
} // namespace Qel
