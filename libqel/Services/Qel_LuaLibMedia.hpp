#pragma once

struct lua_State;

namespace Qel
{

class String;

// The `media` Lua library: event sounds, the platform's one-sound player and
// the audio recorder, each carried out by an object the platform makes.
class LuaLibMedia
{
public:
    static int Open(lua_State* L);

    // Reads a path at `index` and what follows it: the `media.RemoteSource`
    // token makes it a URL used as it is, else an optional base-directory
    // token resolves it. False (and `result` empty) when it cannot be
    // resolved.
    static bool ToPathOrURL(lua_State* L, int index, String& result, bool& isUrl);
};

} // namespace Qel
