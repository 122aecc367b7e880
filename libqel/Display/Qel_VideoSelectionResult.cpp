/*
 * Fills a Lua table from a picker's result, leaving out fields that have no useful value.
 */
#include "Qel_VideoSelectionResult.hpp"

#include <lua.hpp>

namespace Qel
{

void PushVideoSelectionResult(lua_State* L, void* data)
{
    const VideoSelectionResult& result = *static_cast<const VideoSelectionResult*>(data);
    if (result.fUrl)
    {
        // The pushed value puts the table at -2; lua_setfield pops it again, so the table is back
        // on top for the next field.
        lua_pushstring(L, result.fUrl);
        lua_setfield(L, -2, "url");
    }
    if (result.fDuration >= 1)
    {
        lua_pushnumber(L, result.fDuration);
        lua_setfield(L, -2, "duration");
    }
    if (result.fFileSize >= 1)
    {
        lua_pushnumber(L, double(result.fFileSize));
        lua_setfield(L, -2, "fileSize");
    }
    lua_pushboolean(L, result.fUrl != nullptr);
    lua_setfield(L, -2, "completed");
}

} // namespace Qel
