#pragma once

struct lua_State;

namespace Qel
{

// The `al` Lua library: listener and source state of OpenAL, set and read
// directly, with the OpenAL constants.
class LuaLibAL
{
public:
    // Registers the global table `name` and leaves it on the stack.
    static int Open(lua_State* L, const char* name);
};

} // namespace Qel
