#include "Qel_LuaLibGraphics.hpp"

#include "Qel_ImageSheet.hpp"

#include <lua.hpp>

namespace Qel
{

void LuaLibGraphics::Open(lua_State* L)
{
    ImageSheet::RegisterMetatable(L);
    lua_getglobal(L, "graphics");
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setglobal(L, "graphics");
    }
    lua_pushcfunction(L, &ImageSheet::NewFromLua);
    lua_setfield(L, -2, "newImageSheet");
    lua_pop(L, 1);
}

} // namespace Qel
