// plugin.firebasetracking: app analytics events, user properties and
// crash-log lines, recorded by the local analytics service.
#include "KorvelLua.h"
#include "services/Qel_GamePluginHost.hpp"

#include <lua.hpp>

#include <climits>
#include <string>

using Qel::LocalServices;
namespace PS = Qel::PluginSupport;

namespace
{
namespace PluginFirebasetrackingLocal
{

// Passed to each Record call, so the records here carry one plugin name whatever their event name.
const char kPlugin[] = "firebasetracking";

struct State
{
    // Stays true after limit, which is how Collecting tells collection switched off on purpose
    // from a missing init.
    bool configured = false;
    // Decides alone whether Collecting hands out the services; init sets it and limit clears it.
    bool collecting = false;
    // Keeps the missing-init warning to one until the state is reset.
    bool warned = false;
};

State gState;

// The services while collection is on; nothing is recorded otherwise.
LocalServices* Collecting(lua_State* L)
{
    if (!gState.collecting)
    {
        // After init and then limit, configured is true and events are dropped silently. Before
        // the first init, the first dropped event warns and later ones do not.
        if (!gState.configured && !gState.warned)
        {
            gState.warned = true;
            KorvelLuaWarning(L, "plugin.firebasetracking: init() has not been called; nothing is "
                                "recorded until it is");
        }
        return nullptr;
    }
    // Can still be null while collection is on, so callers test the result in either case.
    return LocalServices::Get(L);
}

int init(lua_State* L)
{
    // The first call configures the service; every call switches analytics
    // and crash-log collection on.
    gState.configured = true;
    // Set whether or not the services are there. A later init also undoes an earlier limit.
    gState.collecting = true;
    if (LocalServices* services = LocalServices::Get(L))
    {
        // After the reset the plugin is unconfigured again, so init has to be called anew and the
        // warning may appear once more.
        services->AddShutdownHook(&gState, [] { gState = State(); });
    }
    return 0;
}

// Leaves configured alone: calling limit before init does not silence the warning.
int limit(lua_State*)
{
    gState.collecting = false;
    return 0;
}

// The body of event and trackspecial; `function` just names the caller to the argument check. The
// name is read before Collecting is asked, so a bad argument is handled the same way while
// collection is off.
int LogEvent(lua_State* L, const char* function)
{
    std::string name;
    if (!PS::Text(L, 1, function, "event name", name))
    {
        return 0;
    }
    if (LocalServices* services = Collecting(L))
    {
        services->Record(kPlugin, name.c_str(), "{}");
    }
    return 0;
}

int event(lua_State* L)
{
    return LogEvent(L, "firebasetracking.event");
}

// Records exactly what event does for the same name; only the function name given to the argument
// check differs.
int trackspecial(lua_State* L)
{
    return LogEvent(L, "firebasetracking.trackspecial");
}

// The argument is held to the int range although it travels as 64 bits. The record is named
// level_up even when the number is lower than the last one, as no earlier level is kept.
int level(lua_State* L)
{
    const std::int64_t value = PS::Whole(L, 1, "firebasetracking.level", INT_MIN, INT_MAX);
    if (LocalServices* services = Collecting(L))
    {
        services->Record(kPlugin, "level_up", PS::JsonObject().AddInteger("level", value).Text());
    }
    return 0;
}

// The message goes into the payload of a crash_log record; it does not become the record's name.
int senderror(lua_State* L)
{
    std::string message;
    if (!PS::Text(L, 1, "firebasetracking.senderror", "message", message))
    {
        return 0;
    }
    if (LocalServices* services = Collecting(L))
    {
        services->Record(kPlugin, "crash_log", PS::JsonObject().Add("message", message).Text());
    }
    return 0;
}

// Both texts must be accepted before anything is recorded. The second is not read when the first
// fails.
int userproperty(lua_State* L)
{
    std::string name, value;
    if (!PS::Text(L, 1, "firebasetracking.userproperty", "property name", name) ||
        !PS::Text(L, 2, "firebasetracking.userproperty", "value", value))
    {
        return 0;
    }
    if (LocalServices* services = Collecting(L))
    {
        services->Record(kPlugin, "user_property",
                         PS::JsonObject().Add("name", name).Add("value", value).Text());
    }
    return 0;
}

int userid(lua_State* L)
{
    std::string id;
    if (!PS::Text(L, 1, "firebasetracking.userid", "user id", id))
    {
        return 0;
    }
    if (LocalServices* services = Collecting(L))
    {
        // Only the Hash8 result goes into the record, not the id the script passed.
        services->Record(kPlugin, "user_id",
                         PS::JsonObject().Add("id", LocalServices::Hash8(id)).Text());
    }
    return 0;
}

// Shared by getcurrency and spendcurrency, which differ in the record name. For example,
// getcurrency("gems", 50, "reward", "chest") records earn_virtual_currency with value 50,
// content_type reward and item_name chest.
int Currency(lua_State* L, const char* function, const char* eventName)
{
    std::string currency, contentType, item;
    if (!PS::Text(L, 1, function, "currency name", currency))
    {
        return 0;
    }
    // Read between the text checks so that the arguments are examined in order, 1 to 4.
    const std::int64_t value = PS::Whole(L, 2, function, INT_MIN, INT_MAX);
    if (!PS::Text(L, 3, function, "content type", contentType) ||
        !PS::Text(L, 4, function, "item name", item))
    {
        return 0;
    }
    if (LocalServices* services = Collecting(L))
    {
        services->Record(kPlugin, eventName,
                         PS::JsonObject()
                             .Add("virtual_currency_name", currency)
                             .AddInteger("value", value)
                             .Add("content_type", contentType)
                             .Add("item_name", item)
                             .Text());
    }
    return 0;
}

int getcurrency(lua_State* L)
{
    return Currency(L, "firebasetracking.getcurrency", "earn_virtual_currency");
}

int spendcurrency(lua_State* L)
{
    return Currency(L, "firebasetracking.spendcurrency", "spend_virtual_currency");
}

// eventvalue("sale", nil, 4.5) records "sale" with value 4.5 and currency USD. A third argument
// that is not of number type, even the string "4.5", counts as 0.
int eventvalue(lua_State* L)
{
    std::string name;
    if (!PS::Text(L, 1, "firebasetracking.eventvalue", "event name", name))
    {
        return 0;
    }
    // The value is the third argument; the second is not read.
    double value = lua_type(L, 3) == LUA_TNUMBER ? lua_tonumber(L, 3) : 0.0;
    // True only for NaN, which JSON cannot express; 0 is recorded in its place.
    if (value != value)
    {
        value = 0.0;
    }
    if (LocalServices* services = Collecting(L))
    {
        services->Record(
            kPlugin, name.c_str(),
            PS::JsonObject().Add("value", value).Add("currency", std::string("USD")).Text());
    }
    return 0;
}

// Writes its log line on each call and changes no state, so collection goes on as before.
int enablelogging(lua_State*)
{
    KorvelLog("[firebasetracking] enablelogging: logging is not available for the app analytics "
              "service\n");
    return 0;
}

} // namespace PluginFirebasetrackingLocal
} // namespace

KORVEL_EXPORT int luaopen_plugin_firebasetracking(lua_State* L)
{
    using namespace PluginFirebasetrackingLocal;
    const luaL_Reg functions[] = {{"init", &init},
                                  {"limit", &limit},
                                  {"event", &event},
                                  {"level", &level},
                                  {"senderror", &senderror},
                                  {"userproperty", &userproperty},
                                  {"userid", &userid},
                                  {"trackspecial", &trackspecial},
                                  {"getcurrency", &getcurrency},
                                  {"spendcurrency", &spendcurrency},
                                  {"eventvalue", &eventvalue},
                                  {"enablelogging", &enablelogging},
                                  {nullptr, nullptr}};
    Qel::PluginSupport::PushLibrary(L, "plugin_firebasetracking.cpp", functions);
    return 1;
}
