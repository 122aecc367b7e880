/*
 * Registers a print for scripts that turns each argument into text with the global tostring, joins
 * the texts with tabs and logs them as one line.
 */
#include "Qel_LuaLibBase.hpp"

#include "Qel_Log.hpp"
#include "Qel_Lua.hpp"

#include <string>

namespace Qel
{

int LuaLibBase::Open(lua_State* L)
{
    const char* name = luaL_optstring(L, 1, "korvelbaselib");
    static const luaL_Reg kFunctions[] = {{"print", &Print}, {nullptr, nullptr}};
    Qel::Lua::Register(L, name, kFunctions);
    return 1;
}

int LuaLibBase::Print(lua_State* L)
{
    const int n = lua_gettop(L);
    std::string line;
    lua_getglobal(L, "tostring");
    for (int i = 1; i <= n; ++i)
    {
        // The tostring function stays in slot n + 1, above the arguments, for the whole loop; each
        // call consumes a copy.
        lua_pushvalue(L, n + 1);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        size_t length = 0;
        const char* s = lua_tolstring(L, -1, &length);
        if (!s)
        {
            return luaL_error(L, "'tostring' must return a string to 'print'");
        }
        if (i > 1)
        {
            line += '\t';
        }
        line.append(s, length);
        lua_pop(L, 1);
    }
    Qel_LogPrintf("%s", line.c_str());
    return 0;
}

} // namespace Qel
