// plugin.facebookevents: a few game events for the social app-events
// service, recorded locally. init, limit and activatelogging do nothing.
#include "KorvelLua.h"
#include "services/Qel_GamePluginHost.hpp"

#include <lua.hpp>

#include <string>

using Qel::LocalServices;
namespace PS = Qel::PluginSupport;

namespace
{
namespace PluginFacebookeventsLocal
{

// Passed as the first argument of each Record call below, so the records of this plugin share one
// name.
const char kPlugin[] = "facebookevents";

// Reads no argument and returns no result. The recording functions keep no flag that it would have
// to set, so they work without a prior init.
int nothing(lua_State*)
{
    return 0;
}

// The script's text becomes the name of the record itself, and the payload is an empty JSON
// object.
int event(lua_State* L)
{
    std::string name;
    if (!PS::Text(L, 1, "facebookevents.event", "event name", name))
    {
        return 0;
    }
    // Without local services the event is dropped quietly.
    if (LocalServices* services = LocalServices::Get(L))
    {
        services->Record(kPlugin, name.c_str(), "{}");
    }
    return 0;
}

// Here the record name is fixed and the argument goes into the payload: level("7") records
// achievedLevel with a level field holding 7.
int level(lua_State* L)
{
    std::string level;
    if (!PS::Text(L, 1, "facebookevents.level", "level", level))
    {
        return 0;
    }
    if (LocalServices* services = LocalServices::Get(L))
    {
        services->Record(kPlugin, "achievedLevel", PS::JsonObject().Add("level", level).Text());
    }
    return 0;
}

// Takes no argument, so there is nothing to check before recording.
int tutorial(lua_State* L)
{
    if (LocalServices* services = LocalServices::Get(L))
    {
        services->Record(kPlugin, "completedTutorial", "{}");
    }
    return 0;
}

} // namespace PluginFacebookeventsLocal
} // namespace

KORVEL_EXPORT int luaopen_plugin_facebookevents(lua_State* L)
{
    using namespace PluginFacebookeventsLocal;
    const luaL_Reg functions[] = {{"init", &nothing},      {"limit", &nothing},
                                  {"event", &event},       {"level", &level},
                                  {"tutorial", &tutorial}, {"activatelogging", &nothing},
                                  {nullptr, nullptr}};
    Qel::PluginSupport::PushLibrary(L, "plugin_facebookevents.cpp", functions);
    return 1;
}
