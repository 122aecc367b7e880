#include "Qel_LuaLibDisplay.hpp"

#include "Qel_Display.hpp"
#include "Qel_Profiling.hpp"

namespace Qel
{

namespace
{

Display& GetDisplay(lua_State* L)
{
    return *static_cast<Display*>(lua_touserdata(L, lua_upvalueindex(1)));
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
        {nullptr, nullptr},
    };
    lua_newtable(L);
    for (const luaL_Reg* f = kFunctions; f->name; ++f)
    {
        lua_pushlightuserdata(L, &display);
        lua_pushcclosure(L, f->func, 1);
        lua_setfield(L, -2, f->name);
    }
    Profiling::RegisterDisplayFunctions(L, lua_gettop(L));
    lua_pushvalue(L, -1);
    lua_setglobal(L, "display");
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaded");
    lua_pushvalue(L, -3);
    lua_setfield(L, -2, "display");
    lua_pop(L, 3);
}

} // namespace Qel
