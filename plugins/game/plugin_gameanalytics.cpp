// plugin.gameanalytics: the game's progress, economy, ad and error events,
// recorded by the local analytics service (a row each in services.sqlite3).
#include "KorvelLua.h"
#include "services/Qel_GamePluginHost.hpp"

#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

using Qel::LocalServices;
namespace PS = Qel::PluginSupport;

namespace
{
namespace PluginGameanalyticsLocal
{

// Turns calls from a Lua script into named events with JSON parameters and hands them to the local
// services. An event function first reads any arguments, then asks Ready for the services, and
// passes the finished JSON to Send, which records it and may also log it. Ready yields nothing
// until init has run, so init has to come first; enablelogging alone works without it. Currencies,
// item types and dimension values are also checked against fixed lists, and a value outside them
// is dropped with a warning. All state sits in gState, which a shutdown hook puts back to its
// defaults.
const char kPlugin[] = "gameanalytics";

// Resource takes just these names, compared exactly and case-sensitively: "coins" passes, "Coins"
// does not. A new currency has to be added here before its events are recorded; init also reports
// how many there are.
const std::vector<std::string> kCurrencies = {
    "coins",    "gems",      "points",      "hearts",      "stardust",    "coinBankCoins",
    "undoHint", "matchHint", "shuffleHint", "addSlotHint", "eventpoints", "general"};
// With this single entry, getcurrency and spendcurrency record an event only when their item type
// is "general"; purchase does not consult the list and takes other item types too.
const std::vector<std::string> kItemTypes = {"general"};
const std::vector<std::string> kDimension01 = {"paid", "free", "large", "nevp"};
const std::vector<std::string> kDimension02 = {
    "porch",     "entrance",   "kitchen",    "bedroom",  "dressingroom", "livingroom", "attic",
    "newattic",  "lounge",     "diningroom", "backyard", "bathroom",     "library",    "cellarspa",
    "guestroom", "greenhouse", "playroom",   "parlor_a", "pool",         "office"};
// Kept as text because Dimension compares strings: "10" is found, while "12" or "010" is refused.
const std::vector<std::string> kDimension03 = {"1",   "5",   "10",  "15",  "20",  "25", "30",
                                               "40",  "50",  "60",  "70",  "80",  "90", "100",
                                               "150", "200", "250", "300", "400", "500"};

// One instance serves the whole plugin. The defaults here are also what the shutdown hook
// restores, so each must be right for a run in which init has not been called yet.
struct State
{
    bool initialised = false;
    // Limits the warning about a missing init to one per run; later early calls return without a
    // word.
    bool warnedBeforeInit = false;
    bool logging = false;
    bool hooked = false;
    std::string build;
};

State gState;

// The services when init ran, else one warning and null.
LocalServices* Ready(lua_State* L)
{
    // Tested before the services are looked up, so a script that has not called init gets null
    // even when the services exist. Callers take null to mean "drop the event" and still return
    // normally to Lua.
    if (!gState.initialised)
    {
        if (!gState.warnedBeforeInit)
        {
            gState.warnedBeforeInit = true;
            KorvelLuaWarning(L, "plugin.gameanalytics: init() has not been called; nothing is "
                                "recorded until it is");
        }
        return nullptr;
    }
    LocalServices* services = LocalServices::Get(L);
    if (services && !gState.hooked)
    {
        gState.hooked = true;
        // Resetting the whole struct clears initialised and hooked together: the next run must
        // call init again, and its first successful Ready registers a new hook.
        services->AddShutdownHook(&gState, [] { gState = State(); });
    }
    return services;
}

void Send(LocalServices* services, const char* event, const std::string& params)
{
    services->Record(kPlugin, event, params);
    if (gState.logging)
    {
        // The parameters go in as an argument, not as the format, so a percent sign in a script's
        // text is printed literally.
        KorvelLog("[gameanalytics] %s %s\n", event, params.c_str());
    }
}

bool InList(const std::vector<std::string>& list, const std::string& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

int init(lua_State* L)
{
    std::string build, key, secret;
    // The checks stop at the first argument that fails, and gState is not touched until all three
    // have passed, so a failed first init leaves the plugin uninitialised.
    if (!PS::Text(L, 1, "gameanalytics.init", "build", build) ||
        !PS::Text(L, 2, "gameanalytics.init", "game key", key) ||
        !PS::Text(L, 3, "gameanalytics.init", "game secret", secret))
    {
        return 0;
    }
    // Has to be set before Ready is called, which would otherwise return null with its warning
    // about a missing init and lose this event.
    gState.initialised = true;
    gState.build = build;
    LocalServices* services = Ready(L);
    if (!services)
    {
        return 0;
    }
    // The secret is used for nothing here and kept nowhere; the key only as
    // its hash.
    Send(services, "init",
         PS::JsonObject()
             .Add("build", build)
             .Add("key", LocalServices::Hash8(key))
             .AddInteger("currencies", static_cast<std::int64_t>(kCurrencies.size()))
             .AddInteger("itemTypes", static_cast<std::int64_t>(kItemTypes.size()))
             .Text());
    return 0;
}

int setmanual(lua_State* L)
{
    if (LocalServices* services = Ready(L))
    {
        Send(services, "manualSessions", "{}");
    }
    return 0;
}

// Records "sessionEnd" and changes nothing in gState, so events sent after this call are still
// recorded.
int limit(lua_State* L)
{
    if (LocalServices* services = Ready(L))
    {
        Send(services, "sessionEnd", "{}");
    }
    return 0;
}

int userinfo(lua_State* L)
{
    std::string id, gender;
    if (!PS::Text(L, 1, "gameanalytics.userinfo", "user id", id) ||
        !PS::Text(L, 2, "gameanalytics.userinfo", "gender", gender))
    {
        return 0;
    }
    // The user id is passed on only as its Hash8 value; the gender is recorded as given.
    if (LocalServices* services = Ready(L))
    {
        Send(services, "user",
             PS::JsonObject().Add("id", LocalServices::Hash8(id)).Add("gender", gender).Text());
    }
    return 0;
}

int purchase(lua_State* L)
{
    std::string itemType, itemId, cartType;
    const std::int64_t amount = PS::Whole(L, 1, "gameanalytics.purchase", INT_MIN, INT_MAX);
    if (!PS::Text(L, 2, "gameanalytics.purchase", "item type", itemType) ||
        !PS::Text(L, 3, "gameanalytics.purchase", "item id", itemId) ||
        !PS::Text(L, 4, "gameanalytics.purchase", "cart type", cartType))
    {
        return 0;
    }
    if (LocalServices* services = Ready(L))
    {
        Send(services, "business",
             PS::JsonObject()
                 .Add("currency", std::string("USD"))
                 .AddInteger("amount", amount)
                 .Add("itemType", itemType)
                 .Add("itemId", itemId)
                 .Add("cartType", cartType)
                 .Text());
    }
    return 0;
}

// Shared body of getcurrency and spendcurrency. For example, getcurrency("coins", 50, "general",
// "bonus") records flow "source" with amount 50. The amount's sign is not changed for spending:
// the direction is told by flow alone.
int Resource(lua_State* L, const char* function, const char* flow)
{
    std::string currency, itemType, itemId;
    if (!PS::Text(L, 1, function, "currency", currency))
    {
        return 0;
    }
    const std::int64_t amount = PS::Whole(L, 2, function, INT_MIN, INT_MAX);
    if (!PS::Text(L, 3, function, "item type", itemType) ||
        !PS::Text(L, 4, function, "item id", itemId))
    {
        return 0;
    }
    // Asked before the list checks, so a call made too early gives the warning about init rather
    // than one about its currency.
    LocalServices* services = Ready(L);
    if (!services)
    {
        return 0;
    }
    if (!InList(kCurrencies, currency))
    {
        KorvelLuaWarning(L, "%s: the currency \"%s\" was not declared; nothing was sent", function,
                         currency.c_str());
        return 0;
    }
    if (!InList(kItemTypes, itemType))
    {
        KorvelLuaWarning(L, "%s: the item type \"%s\" was not declared; nothing was sent", function,
                         itemType.c_str());
        return 0;
    }
    Send(services, "resource",
         PS::JsonObject()
             .Add("flow", std::string(flow))
             .Add("currency", currency)
             .AddInteger("amount", amount)
             .Add("itemType", itemType)
             .Add("itemId", itemId)
             .Text());
    return 0;
}

int getcurrency(lua_State* L)
{
    return Resource(L, "gameanalytics.getcurrency", "source");
}

int spendcurrency(lua_State* L)
{
    return Resource(L, "gameanalytics.spendcurrency", "sink");
}

// Shared body of the three level functions, which differ only in the status and in the function
// name given to PS::Text. The three parts are passed on as given, with no list to check them
// against.
int Progression(lua_State* L, const char* function, const char* status)
{
    std::string p1, p2, p3;
    if (!PS::Text(L, 1, function, "progression 01", p1) ||
        !PS::Text(L, 2, function, "progression 02", p2) ||
        !PS::Text(L, 3, function, "progression 03", p3))
    {
        return 0;
    }
    if (LocalServices* services = Ready(L))
    {
        Send(services, "progression",
             PS::JsonObject()
                 .Add("status", std::string(status))
                 .Add("progression01", p1)
                 .Add("progression02", p2)
                 .Add("progression03", p3)
                 .Text());
    }
    return 0;
}

int levelstart(lua_State* L)
{
    return Progression(L, "gameanalytics.levelstart", "start");
}

int levelcomplete(lua_State* L)
{
    return Progression(L, "gameanalytics.levelcomplete", "complete");
}

int levelfail(lua_State* L)
{
    return Progression(L, "gameanalytics.levelfail", "fail");
}

int event(lua_State* L)
{
    std::string id;
    if (!PS::Text(L, 1, "gameanalytics.event", "event id", id))
    {
        return 0;
    }
    const std::int64_t value = PS::Whole(L, 2, "gameanalytics.event", INT_MIN, INT_MAX);
    if (LocalServices* services = Ready(L))
    {
        Send(services, "design", PS::JsonObject().Add("id", id).AddInteger("value", value).Text());
    }
    return 0;
}

int error(lua_State* L)
{
    std::string message;
    if (!PS::Text(L, 1, "gameanalytics.error", "message", message))
    {
        return 0;
    }
    if (LocalServices* services = Ready(L))
    {
        Send(services, "error",
             PS::JsonObject().Add("severity", std::string("error")).Add("message", message).Text());
    }
    return 0;
}

// Ad actions: "shown", "userWasRewarded" (rewarded only), "clicked", "error".
int AdEvent(lua_State* L, const char* function, const char* type, bool rewarded)
{
    std::string action, sdk, placement;
    if (!PS::Text(L, 1, function, "action", action) ||
        !PS::Text(L, 2, function, "ad SDK name", sdk) ||
        !PS::Text(L, 3, function, "placement", placement))
    {
        return 0;
    }
    const char* adAction = nullptr;
    if (action == "shown")
    {
        adAction = "show";
    }
    else if (action == "userWasRewarded" && rewarded)
    {
        // Reached just for rewarded ads. The same action from a banner or an interstitial matches
        // no branch, leaves adAction null and is dropped.
        adAction = "rewardReceived";
    }
    else if (action == "clicked")
    {
        adAction = "clicked";
    }
    else if (action == "error")
    {
        adAction = "failedShow";
    }
    // An unmatched action is ignored without a warning, and before Ready, so it does not use up
    // the warning about a missing init either.
    if (!adAction)
    {
        return 0;
    }
    if (LocalServices* services = Ready(L))
    {
        Send(services, "ad",
             PS::JsonObject()
                 .Add("type", std::string(type))
                 .Add("action", std::string(adAction))
                 .Add("sdk", sdk)
                 .Add("placement", placement)
                 .Text());
    }
    return 0;
}

int rewardedadevent(lua_State* L)
{
    return AdEvent(L, "gameanalytics.rewardedadevent", "rewardedVideo", true);
}

int interstitialadevent(lua_State* L)
{
    return AdEvent(L, "gameanalytics.interstitialadevent", "interstitial", false);
}

int banneradevent(lua_State* L)
{
    return AdEvent(L, "gameanalytics.banneradevent", "banner", false);
}

int Dimension(lua_State* L, int number, const std::vector<std::string>& allowed)
{
    // Built as a std::string that lives to the end of the function, because its c_str() is passed
    // on more than once. Number 2 gives "gameanalytics.dimension_two"; a number other than 1 or 2
    // counts as three.
    const std::string function = "gameanalytics.dimension_" + std::string(number == 1   ? "one"
                                                                          : number == 2 ? "two"
                                                                                        : "three");
    std::string value;
    if (!PS::Text(L, 1, function.c_str(), "value", value))
    {
        return 0;
    }
    LocalServices* services = Ready(L);
    if (!services)
    {
        return 0;
    }
    if (!InList(allowed, value))
    {
        KorvelLuaWarning(L,
                         "%s: \"%s\" is not a declared value of custom dimension 0%d; nothing "
                         "was sent",
                         function.c_str(), value.c_str(), number);
        return 0;
    }
    Send(services, "dimension",
         PS::JsonObject().AddInteger("dimension", number).Add("value", value).Text());
    return 0;
}

int dimension_one(lua_State* L)
{
    return Dimension(L, 1, kDimension01);
}

int dimension_two(lua_State* L)
{
    return Dimension(L, 2, kDimension02);
}

int dimension_three(lua_State* L)
{
    return Dimension(L, 3, kDimension03);
}

int enablelogging(lua_State*)
{
    // Works without Ready, so logging can be switched on before init and then shows the init event
    // too.
    KorvelLog("[gameanalytics] enablelogging: the game analytics service logs every event\n");
    gState.logging = true;
    return 0;
}

} // namespace PluginGameanalyticsLocal
} // namespace

KORVEL_EXPORT int luaopen_plugin_gameanalytics(lua_State* L)
{
    using namespace PluginGameanalyticsLocal;
    // The null pair ends the list, so new functions go above it. The names on the left are what
    // scripts call.
    const luaL_Reg functions[] = {{"init", &init},
                                  {"setmanual", &setmanual},
                                  {"limit", &limit},
                                  {"userinfo", &userinfo},
                                  {"purchase", &purchase},
                                  {"getcurrency", &getcurrency},
                                  {"spendcurrency", &spendcurrency},
                                  {"levelstart", &levelstart},
                                  {"levelcomplete", &levelcomplete},
                                  {"levelfail", &levelfail},
                                  {"event", &event},
                                  {"error", &error},
                                  {"rewardedadevent", &rewardedadevent},
                                  {"interstitialadevent", &interstitialadevent},
                                  {"banneradevent", &banneradevent},
                                  {"dimension_one", &dimension_one},
                                  {"dimension_two", &dimension_two},
                                  {"dimension_three", &dimension_three},
                                  {"enablelogging", &enablelogging},
                                  {nullptr, nullptr}};
    Qel::PluginSupport::PushLibrary(L, "plugin_gameanalytics.cpp", functions);
    return 1;
}
