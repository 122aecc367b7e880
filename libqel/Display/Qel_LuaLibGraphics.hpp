#pragma once

struct lua_State;

namespace Qel
{

// The `graphics` Lua library (image sheets and image textures so far).
class LuaLibGraphics
{
public:
    // Adds the library's functions to the global `graphics` table (made when
    // missing) and registers the "ImageSheet" metatable. Leaves the stack as is.
    static void Open(lua_State* L);

    // graphics.newOutline( coarseness, filename [, baseDir] ) or
    // graphics.newOutline( coarseness, imageSheet [, frameIndex] ).
    static int NewOutline(lua_State* L);
};

} // namespace Qel
