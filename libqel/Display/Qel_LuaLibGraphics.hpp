#pragma once

struct KorvelShellTransform;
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

    // A shell transform defined with graphics.defineShellTransform lives as
    // long as the effects that copied its block: they take (`retain`) and
    // give back a share of it. Blocks of plugins are not touched.
    static void RetainShellTransform(const KorvelShellTransform& block, bool retain);
};

} // namespace Qel
