#pragma once

struct lua_State;

namespace Qel
{

// The `audio` Lua library over the process-wide audio player. Channels are
// 1..32 here and 0..31 in the player; 0 from a play means it failed.
class LuaLibAudio
{
public:
    static int Open(lua_State* L);
};

} // namespace Qel
