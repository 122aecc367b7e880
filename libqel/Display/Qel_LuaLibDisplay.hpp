#pragma once

#include <lua.hpp>

namespace Qel
{

class Display;

// The `display` Lua library.
class LuaLibDisplay
{
public:
    static void Initialize(lua_State* L, Display& display);
};

} // namespace Qel
