// plugin.tessarogeneralfuncs: a fresh random identifier on each call.
#include "KorvelLua.h"
#include "services/Qel_GamePluginHost.hpp"

#include <lua.hpp>

#include <string>

namespace
{
namespace PluginTessarogeneralfuncsLocal
{

// Exposes one Lua function that hands the text of NewUuid to the script; an empty text means that
// no identifier was made and raises a Lua error, so the script does not receive an empty string.
int getuuid(lua_State* L)
{
    const std::string text = Qel::PluginSupport::NewUuid();
    if (text.empty())
    {
        return luaL_error(L, "getuuid: the system has no randomness to give");
    }
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

} // namespace PluginTessarogeneralfuncsLocal
} // namespace

KORVEL_EXPORT int luaopen_plugin_tessarogeneralfuncs(lua_State* L)
{
    using namespace PluginTessarogeneralfuncsLocal;
    const luaL_Reg functions[] = {{"getuuid", &getuuid}, {nullptr, nullptr}};
    Qel::PluginSupport::PushLibrary(L, "plugin_tessarogeneralfuncs.cpp", functions);
    return 1;
}
