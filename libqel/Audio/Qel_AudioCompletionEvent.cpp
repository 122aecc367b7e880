/*
 * Adds a stopped channel's details to the event table that MEvent::Push leaves on top of the Lua
 * stack; when the base pushes nothing, neither does this.
 */
#include "Qel_AudioCompletionEvent.hpp"

#include <lua.hpp>

namespace Qel
{

int AudioCompletionEvent::Push(lua_State* L) const
{
    if (MEvent::Push(L) == 0)
    {
        return 0;
    }
    lua_pushinteger(L, fChannel);
    lua_setfield(L, -2, "channel");
    lua_pushinteger(L, static_cast<lua_Integer>(fSource));
    lua_setfield(L, -2, "source");
    lua_pushlightuserdata(L, fHandle);
    lua_setfield(L, -2, "handle");
    lua_pushboolean(L, fCompleted);
    lua_setfield(L, -2, "completed");
    lua_pushliteral(L, "stopped");
    lua_setfield(L, -2, "phase");
    return 1;
}

} // namespace Qel
