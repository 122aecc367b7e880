#pragma once

#include <lua.hpp>

namespace Qel
{

// The engine base library "korvelbaselib": the scripts' `print`, which
// writes one log line per call through the engine's log sink.
class LuaLibBase
{
public:
    static int Open(lua_State* L);
    static int Print(lua_State* L);
};

} // namespace Qel
