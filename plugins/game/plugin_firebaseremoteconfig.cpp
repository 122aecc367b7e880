// plugin.firebaseremoteconfig: values tuned without a new build. The local
// service serves remote-config-defaults.json from the game's resources,
// overlaid by the values an earlier run activated, and "fetches"
// remote-config.json (or the file given with --remote-config) a frame after
// init, at most once per minimum fetch interval.
#include "KorvelLua.h"
#include "KorvelValue.h"
#include "services/Qel_GamePluginHost.hpp"

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

using Qel::LocalServices;
namespace PS = Qel::PluginSupport;

namespace
{
namespace PluginFirebaseremoteconfigLocal
{

// Names this plugin's stored values. Fetch writes "activated" and "fetchTime" under it and init
// reads "activated" back, so both must use the same name.
const char kPlugin[] = "remoteconfig";
// In seconds: 12 * 3600 = 43200.
const double kDefaultInterval = 12 * 3600.0;
const double kDebugInterval = 2.0;

// Shared by init, the posted fetch and the getters. The shutdown hook puts it back to these
// defaults.
struct State
{
    bool initialised = false;
    // Owned here: released by the shutdown hook and before init builds a new dictionary.
    KorvelValue* values = nullptr; // dictionary
    double interval = kDefaultInterval;
    // Raised by each init, so that a posted fetch can tell whether a later init has replaced it.
    int fetchToken = 0;
};

State gState;

// Leaves text untouched when the file cannot be opened. An empty file counts as read and gives an
// empty text, which is then left to the decoder to judge.
bool ReadFile(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        return false;
    }
    std::ostringstream out;
    out << in.rdbuf();
    text = out.str();
    return true;
}

// Decodes a JSON object with the engine's json module. On failure returns
// null and says why (with the position) in `problem`.
KorvelValue* Decode(lua_State* L, const std::string& text, std::string& problem)
{
    // Each exit returns to this height, so the caller's stack is unchanged whether decoding worked
    // or not.
    const int top = lua_gettop(L);
    KorvelValue* value = nullptr;
    lua_getglobal(L, "require");
    lua_pushliteral(L, "json");
    // A protected call, because an error raised by require would otherwise jump out past the C++
    // strings held here.
    if (lua_pcall(L, 1, 1, 0) != 0 || !lua_istable(L, -1))
    {
        problem = "the json module is not available";
        lua_settop(L, top);
        return nullptr;
    }
    lua_getfield(L, -1, "decode");
    lua_pushlstring(L, text.data(), text.size());
    // Three results are requested and Lua fills absent ones with nil, so -3 is the value, -2 the
    // position and -1 the message. A raised error leaves just its message at -1.
    if (lua_pcall(L, 1, 3, 0) != 0)
    {
        problem = lua_isstring(L, -1) ? lua_tostring(L, -1) : "decoding failed";
    }
    else if (lua_istable(L, -3))
    {
        // The absolute index of the first result. From an empty stack the module sits at 1 and the
        // results at 2 to 4, so 4 - 2 = 2.
        value = Qel::GamePluginHost::TableToDictionary(L, lua_gettop(L) - 2);
    }
    else if (lua_isnil(L, -3) && lua_isnumber(L, -2))
    {
        problem = std::string(lua_isstring(L, -1) ? lua_tostring(L, -1) : "invalid JSON") +
                  " at position " + std::to_string(static_cast<long long>(lua_tonumber(L, -2)));
    }
    else
    {
        // Reached by text that decodes to something other than a table, such as a bare number.
        problem = "it does not hold a JSON object";
    }
    lua_settop(L, top);
    return value;
}

// For a key in both dictionaries the value of `from` wins; keys found just in `into` stay. Callers
// release `from` right afterwards, so this relies on the set call keeping its own hold on keys and
// values.
void Overlay(KorvelValue* into, const KorvelValue* from)
{
    const size_t count = KorvelValueGetCount(from);
    for (size_t i = 0; i < count; ++i)
    {
        KorvelValueDictionarySet(into,
                                 const_cast<KorvelValue*>(KorvelValueDictionaryKeyAt(from, i)),
                                 const_cast<KorvelValue*>(KorvelValueDictionaryValueAt(from, i)));
    }
}

std::string ResourcePath(lua_State* L, const char* name)
{
    return Qel::GamePluginHost::ResourcePath(L, name);
}

// The fetch: a frame after init, unless the cache is younger than the
// minimum interval.
void Fetch(lua_State* L, LocalServices& services)
{
    std::string cachedTime;
    if (services.GetValue(kPlugin, "fetchTime", cachedTime))
    {
        // A negative age means the clock was set back; the cache then does not count as fresh.
        // With the default interval an age of 3600 skips the fetch, while 50000 or -10 lets it go
        // ahead.
        const double age = services.WallTime() - std::atof(cachedTime.c_str());
        if (age >= 0 && age < gState.interval)
        {
            return; // the activated values are still fresh
        }
    }
    const std::string& given = LocalServices::GetRemoteConfigPath();
    const std::string path = given.empty() ? ResourcePath(L, "remote-config.json") : given;
    std::string text;
    // Both failure exits come before fetchTime is stored, so a failed fetch does not start a new
    // waiting interval.
    if (path.empty() || !ReadFile(path, text))
    {
        KorvelLog("[remoteconfig] fetch failed: %s cannot be read; the values stay\n",
                  path.empty() ? "remote-config.json" : path.c_str());
        return;
    }
    std::string problem;
    KorvelValue* fetched = Decode(L, text, problem);
    if (!fetched)
    {
        KorvelLog("[remoteconfig] fetch failed: %s: %s; the values stay\n",
                  given.empty() ? "remote-config.json" : given.c_str(), problem.c_str());
        return;
    }
    // Changes the dictionary the getters read, so new values show at once. Keys missing from the
    // fetched file keep their present values.
    Overlay(gState.values, fetched);
    KorvelValueRelease(fetched);
    // Stores the fetched text and not the merged dictionary; init lays it over the defaults again,
    // so changed defaults still show for keys the text lacks.
    services.SetValue(kPlugin, "activated", text);
    services.SetValue(kPlugin, "fetchTime", LocalServices::JsonNumber(services.WallTime()));
}

// Builds the values in rising priority: defaults, then the activated text, then the posted fetch.
// The getters can answer from the first two before the fetch runs.
int init(lua_State* L)
{
    LocalServices* services = LocalServices::Get(L);
    if (!services)
    {
        return 0;
    }
    // The type is tested first because lua_tostring gives null for nil, which std::string cannot
    // be built from.
    const bool debug = lua_type(L, 1) == LUA_TSTRING && std::string(lua_tostring(L, 1)) == "debug";
    if (debug)
    {
        KorvelLog("Warning remoteConfig run with small fetch interval!\n");
    }
    gState.interval = debug ? kDebugInterval : kDefaultInterval;
    // Resetting the whole state also clears initialised, so the getters answer nil until init runs
    // again.
    services->AddShutdownHook(&gState,
                              []
                              {
                                  KorvelValueRelease(gState.values);
                                  gState = State();
                              });
    // A repeated init starts over from an empty dictionary instead of layering onto the old one.
    KorvelValueRelease(gState.values);
    gState.values = KorvelValueCreateDictionary();
    const std::string defaultsPath = ResourcePath(L, "remote-config-defaults.json");
    std::string text, problem;
    if (!defaultsPath.empty() && ReadFile(defaultsPath, text))
    {
        if (KorvelValue* defaults = Decode(L, text, problem))
        {
            Overlay(gState.values, defaults);
            KorvelValueRelease(defaults);
        }
        else
        {
            KorvelLog("[remoteconfig] %s: %s; no defaults\n", defaultsPath.c_str(),
                      problem.c_str());
        }
    }
    // Must follow the defaults to win over them: a default of 1 and an activated 2 give 2. If the
    // stored text does not decode, the defaults stand and nothing is logged.
    if (services->GetValue(kPlugin, "activated", text))
    {
        if (KorvelValue* activated = Decode(L, text, problem))
        {
            Overlay(gState.values, activated);
            KorvelValueRelease(activated);
        }
    }
    gState.initialised = true;
    // Two init calls before the task runs take tokens 1 and 2; the first task finds 1 != 2 and
    // does nothing, so just one fetch happens.
    const int token = ++gState.fetchToken;
    services->Post(
        0,
        [token, services](lua_State* main)
        {
            if (token == gState.fetchToken)
            {
                Fetch(main, *services);
            }
        },
        &gState);
    return 0;
}

// The value under the key argument, or null; false when a getter must
// answer nil (before init, or a key that is neither string nor number).
bool Lookup(lua_State* L, const char* function, const KorvelValue*& value)
{
    value = nullptr;
    if (!gState.initialised)
    {
        // Comes before the key is read, so a call made before init gets nil with no complaint
        // about its argument.
        return false;
    }
    std::string key;
    if (!PS::Text(L, 1, function, "key", key, "nil is answered"))
    {
        return false;
    }
    // An absent key still returns true: the getter goes on to its type switch and does not answer
    // nil.
    value = KorvelValueDictionaryGetString(gState.values, key.c_str());
    return true;
}

// Converts the stored value to a double by its type, then to a whole number. The answer passes
// through a 64-bit integer, so a stored 2.5 cannot come back as 2.5.
int getNumber(lua_State* L)
{
    const KorvelValue* value = nullptr;
    if (!Lookup(L, "remoteconfig.getNumber", value))
    {
        lua_pushnil(L);
        return 1;
    }
    double number = 0;
    switch (KorvelValueGetType(value))
    {
    case kKorvelValueNumber:
        number = KorvelValueGetNumber(value);
        break;
    case kKorvelValueBoolean:
        number = KorvelValueGetBoolean(value) ? 1 : 0;
        break;
    case kKorvelValueString:
        // strtod reads the leading number and ignores the rest: "12abc" gives 12 and "abc" gives
        // 0.
        number = std::strtod(KorvelValueGetString(value, nullptr), nullptr);
        break;
    default:
        break;
    }
    bool clamped = false;
    const std::int64_t whole = PS::Truncate(number, INT64_MIN, INT64_MAX, clamped);
    if (clamped)
    {
        KorvelLuaWarning(L, "remoteconfig.getNumber: the value is out of range; %lld is used",
                         static_cast<long long>(whole));
    }
    // Where lua_Number is a double, whole values beyond 2^53 may be rounded here.
    lua_pushnumber(L, static_cast<lua_Number>(whole));
    return 1;
}

int getBoolean(lua_State* L)
{
    const KorvelValue* value = nullptr;
    if (!Lookup(L, "remoteconfig.getBoolean", value))
    {
        lua_pushnil(L);
        return 1;
    }
    bool result = false;
    switch (KorvelValueGetType(value))
    {
    case kKorvelValueBoolean:
        result = KorvelValueGetBoolean(value) != 0;
        break;
    case kKorvelValueNumber:
        // NaN compares unequal to 0, so without the second test it would count as true.
        result = KorvelValueGetNumber(value) != 0 && !std::isnan(KorvelValueGetNumber(value));
        break;
    case kKorvelValueString:
        // An exact match: "TRUE" and "1" are false, although the number 1 is true.
        result = std::string(KorvelValueGetString(value, nullptr)) == "true";
        break;
    default:
        break;
    }
    lua_pushboolean(L, result);
    return 1;
}

int getString(lua_State* L)
{
    const KorvelValue* value = nullptr;
    if (!Lookup(L, "remoteconfig.getString", value))
    {
        lua_pushnil(L);
        return 1;
    }
    switch (KorvelValueGetType(value))
    {
    case kKorvelValueString:
    {
        size_t length = 0;
        const char* s = KorvelValueGetString(value, &length);
        // Pushed with its length, so zero bytes inside the string survive.
        lua_pushlstring(L, s, length);
        break;
    }
    case kKorvelValueNumber:
    {
        char buffer[32];
        // Up to 14 significant digits without trailing zeros: 3 gives "3" and 0.5 gives "0.5". The
        // longest result, with sign and exponent, fits the buffer.
        std::snprintf(buffer, sizeof(buffer), "%.14g", KorvelValueGetNumber(value));
        lua_pushstring(L, buffer);
        break;
    }
    case kKorvelValueBoolean:
        lua_pushstring(L, KorvelValueGetBoolean(value) ? "true" : "false");
        break;
    default:
        // Other types give an empty string; nil is kept for a failed Lookup.
        lua_pushliteral(L, "");
        break;
    }
    return 1;
}

// Returns no results, so a script that assigns the answer gets nil.
int getFirebaseAuthToken(lua_State*)
{
    return 0;
}

} // namespace PluginFirebaseremoteconfigLocal
} // namespace

KORVEL_EXPORT int luaopen_plugin_firebaseremoteconfig(lua_State* L)
{
    using namespace PluginFirebaseremoteconfigLocal;
    const luaL_Reg functions[] = {{"init", &init},
                                  {"getNumber", &getNumber},
                                  {"getBoolean", &getBoolean},
                                  {"getString", &getString},
                                  {"getFirebaseAuthToken", &getFirebaseAuthToken},
                                  {nullptr, nullptr}};
    Qel::PluginSupport::PushLibrary(L, "plugin_firebaseremoteconfig.cpp", functions);
    return 1;
}
