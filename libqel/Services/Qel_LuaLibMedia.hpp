#pragma once

struct lua_State;

namespace Qel
{

// The `media` Lua library: event sounds, the platform's one-sound player and
// the audio recorder, each carried out by an object the platform makes.
class LuaLibMedia
{
public:
    static int Open(lua_State* L);
};

} // namespace Qel
