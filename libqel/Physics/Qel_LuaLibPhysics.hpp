#pragma once

struct lua_State;

namespace Qel
{

// The `physics` Lua library, opened on demand through package.preload.
class LuaLibPhysics
{
public:
    static int Open(lua_State* L);
};

} // namespace Qel
