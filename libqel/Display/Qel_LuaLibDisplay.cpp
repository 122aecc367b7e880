#include "Qel_LuaLibDisplay.hpp"

#include "Qel_Display.hpp"

namespace Qel
{

namespace
{

Display& GetDisplay(lua_State* L)
{
    return *static_cast<Display*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// Profiling hooks the listener machinery calls on every dispatch; profiles
// are numbered from 1 and cost nothing while profiling is off.
int InitProfiling(lua_State*)
{
    return 0;
}

int AllocateProfile(lua_State* L)
{
    static int sCount = 0;
    if (lua_type(L, 1) != LUA_TSTRING)
    {
        return 0;
    }
    lua_pushinteger(L, ++sCount);
    return 1;
}

int BeginProfile(lua_State* L)
{
    lua_settop(L, 1);
    return 1;
}

int NoProfile(lua_State*)
{
    return 0;
}

int CollectOrphans(lua_State* L)
{
    GetDisplay(L).Collect(L);
    return 0;
}

} // namespace

void LuaLibDisplay::Initialize(lua_State* L, Display& display)
{
    static const luaL_Reg kFunctions[] = {
        {"_collectOrphans", &CollectOrphans},
        {"_initProfiling", &InitProfiling},
        {"_allocateProfile", &AllocateProfile},
        {"_beginProfile", &BeginProfile},
        {"_addProfileEntry", &NoProfile},
        {"_endProfile", &NoProfile},
        {nullptr, nullptr},
    };
    lua_newtable(L);
    for (const luaL_Reg* f = kFunctions; f->name; ++f)
    {
        lua_pushlightuserdata(L, &display);
        lua_pushcclosure(L, f->func, 1);
        lua_setfield(L, -2, f->name);
    }
    lua_pushvalue(L, -1);
    lua_setglobal(L, "display");
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaded");
    lua_pushvalue(L, -3);
    lua_setfield(L, -2, "display");
    lua_pop(L, 3);
}

} // namespace Qel
