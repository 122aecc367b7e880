// plugin.notifications: local notifications on the runtime clock, failing
// push registration, and KorvelNotificationsDelegate, the plug-in delegate
// that turns the application's notification calls into "notification"
// events.
#include "KorvelLua.h"
#include "services/Qel_HostedPluginHost.hpp"
#include "services/Qel_LocalServices.hpp"
#include "services/Qel_NotificationScheduler.hpp"
#include "services/Qel_PluginSupport.hpp"

#include <lua.hpp>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

using Qel::LocalServices;
using Qel::NotificationScheduler;

namespace
{
namespace PluginNotificationsLocal
{

// Schedules and cancels local notifications for Lua, and turns the application's notification
// calls into Lua events. The Lua side reads its arguments into a KorvelValue dictionary, hands
// that to the scheduler and returns the resulting record as userdata. On the event side, the
// delegate keeps the runtime it gets in DidLoadMain, and its hooks build short-lived event objects
// whose Dispatch pushes a table and calls dispatchEvent on Runtime. A static object registers the
// delegate class by name. Push registration ends in a posted call to the application's failure
// hook, which is how Lua hears of it.
const char kMetatable[] = "notification";

// The notification events: Name, Push, PrepareDispatch, Dispatch.
class NotificationEvent
{
public:
    enum Type
    {
        kLocal,
        kRemote,
        kRemoteRegistration
    };
    enum ApplicationState
    {
        kBackground,
        kActive,
        kInactive
    };

    NotificationEvent(Type type, ApplicationState state) : fType(type), fState(state) {}
    virtual ~NotificationEvent() = default;

    virtual const char* Name() const { return "notification"; }
    // Leaves one event table on top of the stack and returns 1, the count PrepareDispatch relies
    // on. Overrides call this first and then add fields to the table at the top.
    virtual int Push(lua_State* L) const
    {
        // The enum values index these arrays, so their order must follow the enums: kRemote is 1
        // and picks "remote", kInactive is 2 and picks "inactive".
        static const char* const kTypes[] = {"local", "remote", "remoteRegistration"};
        static const char* const kStates[] = {"background", "active", "inactive"};
        KorvelLuaNewEvent(L, Name());
        lua_pushstring(L, kTypes[fType]);
        lua_setfield(L, -2, "type");
        lua_pushstring(L, kStates[fState]);
        lua_setfield(L, -2, "applicationState");
        return 1;
    }
    // Lays out the call as function, Runtime, event. Push returns 1 for the event, and the added 1
    // stands for Runtime as self, so Dispatch passes two arguments.
    virtual int PrepareDispatch(lua_State* L) const
    {
        KorvelLuaPushRuntime(L);
        lua_getfield(L, -1, "dispatchEvent");
        lua_insert(L, -2); // dispatchEvent, Runtime
        return Push(L) + 1;
    }
    virtual void Dispatch(lua_State* L) const
    {
        // The height is restored after the call, so a dispatch from native code leaves nothing on
        // the stack.
        const int top = lua_gettop(L);
        const int nargs = PrepareDispatch(L);
        KorvelLuaDoCall(L, nargs, 0);
        lua_settop(L, top);
    }

protected:
    Type fType;
    ApplicationState fState;
};

// Expects the event table on top of the stack. A value that is not a string leaves the field
// unset, so Lua sees nil, and the explicit length keeps embedded zero bytes.
void SetString(lua_State* L, const KorvelValue* from, const char* key, const char* field)
{
    const KorvelValue* v = KorvelValueDictionaryGetString(from, key);
    if (KorvelValueGetType(v) == kKorvelValueString)
    {
        size_t length = 0;
        const char* s = KorvelValueGetString(v, &length);
        lua_pushlstring(L, s, length);
        lua_setfield(L, -2, field);
    }
}

class LinuxNotificationEvent : public NotificationEvent
{
public:
    // Holds one reference to the object for the life of the event, given back in the destructor.
    // The cast is needed because retaining takes a non-const pointer.
    LinuxNotificationEvent(Type type, ApplicationState state, const KorvelValue* object)
        : NotificationEvent(type, state),
          fObject(KorvelValueRetain(const_cast<KorvelValue*>(object)))
    {
    }
    ~LinuxNotificationEvent() override { KorvelValueRelease(fObject); }

protected:
    KorvelValue* fObject;
};

class LinuxLocalNotificationEvent : public LinuxNotificationEvent
{
public:
    LinuxLocalNotificationEvent(ApplicationState state, const KorvelValue* notification)
        : LinuxNotificationEvent(kLocal, state, notification)
    {
    }
    int Push(lua_State* L) const override
    {
        NotificationEvent::Push(L);
        SetString(L, fObject, "alert", "alert");
        SetString(L, fObject, "action", "action");
        SetString(L, fObject, "launchImage", "launchImage");
        SetString(L, fObject, "sound", "sound");
        // Read without a type check: scheduleNotification stores a badge in every dictionary it
        // builds, 0 when the options name none.
        lua_pushnumber(L, KorvelValueGetNumber(KorvelValueDictionaryGetString(fObject, "badge")));
        lua_setfield(L, -2, "badge");
        // The field is set only if a value was pushed. Otherwise lua_setfield would take the event
        // table itself as the value and upset the stack.
        if (KorvelLuaPushValue(L, KorvelValueDictionaryGetString(fObject, "custom")))
        {
            lua_setfield(L, -2, "custom");
        }
        return 1;
    }
};

class LinuxRemoteNotificationEvent : public LinuxNotificationEvent
{
public:
    LinuxRemoteNotificationEvent(ApplicationState state, const KorvelValue* payload)
        : LinuxNotificationEvent(kRemote, state, payload)
    {
    }
    // Flattens the payload into the same field names a local event uses. With aps holding an alert
    // dictionary whose body is "Hi" and a badge of 3, the event gets alert "Hi" and badge 3. A
    // plain string alert goes straight to the alert field.
    int Push(lua_State* L) const override
    {
        NotificationEvent::Push(L);
        const KorvelValue* aps = KorvelValueDictionaryGetString(fObject, "aps");
        const KorvelValue* alert = KorvelValueDictionaryGetString(aps, "alert");
        if (KorvelValueGetType(alert) == kKorvelValueString)
        {
            SetString(L, aps, "alert", "alert");
        }
        else if (KorvelValueGetType(alert) == kKorvelValueDictionary)
        {
            SetString(L, alert, "body", "alert");
            SetString(L, alert, "action-loc-key", "action");
            SetString(L, alert, "launch-image", "launchImage");
        }
        const KorvelValue* badge = KorvelValueDictionaryGetString(aps, "badge");
        // Unlike the local event, a remote one has no badge field unless the payload carries a
        // number.
        if (KorvelValueGetType(badge) == kKorvelValueNumber)
        {
            // Truncate needs somewhere to report clamping, but the flag is not read: a badge
            // outside the int range raises no error here.
            bool clamped = false;
            lua_pushnumber(L, static_cast<lua_Number>(Qel::PluginSupport::Truncate(
                                  KorvelValueGetNumber(badge), INT_MIN, INT_MAX, clamped)));
            lua_setfield(L, -2, "badge");
        }
        SetString(L, aps, "sound", "sound");
        const KorvelValue* custom = KorvelValueDictionaryGetString(fObject, "custom");
        // A custom value at the top level wins; the one inside aps is looked at only when the
        // first is absent.
        if (!custom)
        {
            custom = KorvelValueDictionaryGetString(aps, "custom");
        }
        if (custom && KorvelLuaPushValue(L, custom))
        {
            lua_setfield(L, -2, "custom");
        }
        return 1;
    }
};

class LinuxRemoteNotificationRegistrationEvent : public NotificationEvent
{
public:
    LinuxRemoteNotificationRegistrationEvent(const std::string& token, const std::string& error)
        : NotificationEvent(kRemoteRegistration, kActive), fToken(token), fError(error)
    {
    }
    int Push(lua_State* L) const override
    {
        NotificationEvent::Push(L);
        // The error decides which field appears: a success must pass an empty error, and the event
        // then carries token instead. The two fields never appear together.
        if (!fError.empty())
        {
            lua_pushstring(L, fError.c_str());
            lua_setfield(L, -2, "error");
        }
        else
        {
            lua_pushstring(L, fToken.c_str());
            lua_setfield(L, -2, "token");
        }
        return 1;
    }

private:
    std::string fToken;
    std::string fError;
};

// The plug-in delegate a game names in KorvelDelegates.
class KorvelNotificationsDelegate : public KorvelDelegate
{
public:
    // Lists exactly the hooks overridden below. A new override has to be added here too, or this
    // method keeps answering false for it.
    bool RespondsTo(Hook hook) const override
    {
        switch (hook)
        {
        case kWillLoadMain:
        case kDidLoadMain:
        case kExecute:
        case kDidReceiveLocalNotification:
        case kDidReceiveRemoteNotification:
        case kDidRegisterForRemoteNotifications:
        case kDidFailToRegisterForRemoteNotifications:
            return true;
        default:
            return false;
        }
    }
    void WillLoadMain(KorvelRuntimeContext*) override {}
    void DidLoadMain(KorvelRuntimeContext* runtime) override
    {
        // A borrowed pointer, never freed here. State tests it and its L at each use, so a null
        // runtime is accepted.
        fRuntime = runtime;
        // The scheduler starts with the game, so notifications kept from an
        // earlier run fire even when this run never calls the plugin.
        if (runtime && runtime->L)
        {
            NotificationScheduler::Get(runtime->L);
        }
    }
    // The result tells how many Lua values were pushed: 1 for the key, 0 for a null or unknown
    // command or when there is no state to push on.
    int Execute(KorvelRuntimeContext* runtime, const char* command, const KorvelValue*) override
    {
        if (command && std::strcmp(command, "pushLaunchArgKey") == 0 && runtime && runtime->L)
        {
            lua_pushstring(runtime->L, "notification");
            return 1;
        }
        // "pushLaunchArgValue": this host is never launched by a
        // notification, so there is no value to push.
        return 0;
    }
    void DidReceiveLocalNotification(const KorvelValue* notification) override
    {
        if (lua_State* L = State())
        {
            LinuxLocalNotificationEvent(NotificationEvent::kActive, notification).Dispatch(L);
        }
    }
    void DidReceiveRemoteNotification(const KorvelValue* payload) override
    {
        if (lua_State* L = State())
        {
            LinuxRemoteNotificationEvent(NotificationEvent::kActive, payload).Dispatch(L);
        }
    }
    // Turns the token into lowercase hex, two digits a byte: the bytes 0x0a and 0xff become
    // "0aff". Reading them as unsigned char keeps high bytes from being sign-extended into longer
    // output.
    void DidRegisterForRemoteNotifications(const void* token, size_t length) override
    {
        std::string hex;
        const unsigned char* bytes = static_cast<const unsigned char*>(token);
        for (size_t i = 0; i < length; ++i)
        {
            // Two digits and the terminating NUL.
            char two[3];
            std::snprintf(two, sizeof(two), "%02x", bytes[i]);
            hex += two;
        }
        if (lua_State* L = State())
        {
            LinuxRemoteNotificationRegistrationEvent(hex, std::string()).Dispatch(L);
        }
    }
    void DidFailToRegisterForRemoteNotifications(const char* error) override
    {
        KorvelLog("AppDelegate: didFailToRegisterForRemoteNotificationsWithError: %s\n",
                  error ? error : "");
        if (lua_State* L = State())
        {
            // The token stays empty, and a null error is replaced by text so that the event takes
            // its error branch.
            LinuxRemoteNotificationRegistrationEvent(std::string(), error ? error : "unknown error")
                .Dispatch(L);
        }
    }

private:
    // Before didLoadMain there is no runtime to dispatch on: the call is
    // dropped, and the log says so.
    lua_State* State()
    {
        if (!fRuntime || !fRuntime->L)
        {
            KorvelLog("[notifications] a notification arrived before the game loaded; dropped\n");
            return nullptr;
        }
        return fRuntime->L;
    }

    KorvelRuntimeContext* fRuntime = nullptr;
};

struct Registration
{
    // Runs during static initialization, so the class name is registered without a call from
    // luaopen_plugin_notifications.
    Registration()
    {
        KorvelAppDelegate::RegisterClass("KorvelNotificationsDelegate",
                                         [] { return new KorvelNotificationsDelegate; });
    }
} gRegistration;

// ------------------------------------------------------------ Lua library

double Field(lua_State* L, int table, const char* key, bool& present)
{
    lua_getfield(L, table, key);
    // Tests the exact type, so a numeric string such as "12" counts as absent and yields 0. The
    // popped field leaves the stack as it was.
    present = lua_type(L, -1) == LUA_TNUMBER;
    const double value = present ? lua_tonumber(L, -1) : 0.0;
    lua_pop(L, 1);
    return value;
}

// Stores strings only and skips everything else. The type test also keeps lua_tolstring from
// converting a number in place. The local references to key and value are released once the
// dictionary has them.
void PutString(KorvelValue* d, const char* key, lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TSTRING)
    {
        return;
    }
    size_t length = 0;
    const char* s = lua_tolstring(L, index, &length);
    KorvelValue* k = KorvelValueCreateString(key, std::strlen(key));
    KorvelValue* v = KorvelValueCreateString(s, length);
    KorvelValueDictionarySet(d, k, v);
    KorvelValueRelease(k);
    KorvelValueRelease(v);
}

// Takes over the caller's reference to value and releases it after the insert, so a freshly
// created value can be passed directly and must not be released again by the caller.
void PutValue(KorvelValue* d, const char* key, KorvelValue* value)
{
    KorvelValue* k = KorvelValueCreateString(key, std::strlen(key));
    KorvelValueDictionarySet(d, k, value);
    KorvelValueRelease(k);
    KorvelValueRelease(value);
}

int scheduleNotification(lua_State* L)
{
    LocalServices* services = LocalServices::Get(L);
    double fire = 0;
    const int type = lua_type(L, 1);
    if (type == LUA_TNUMBER)
    {
        const double seconds = lua_tonumber(L, 1);
        // NaN and the infinities are refused before they can reach the sum below and give a fire
        // time that never compares sensibly.
        if (!std::isfinite(seconds))
        {
            return luaL_error(L, "bad argument #1 to 'scheduleNotification' (finite number "
                                 "expected)");
        }
        // Fire times are absolute seconds: with the clock at 1000, an argument of 5.5 gives
        // 1005.5. The services' clock is preferred, with the system time as the fallback.
        fire =
            (services ? services->WallTime() : static_cast<double>(std::time(nullptr))) + seconds;
    }
    else if (type == LUA_TTABLE)
    {
        NotificationScheduler::DateFields f;
        // Shared by hour, min and sec and never read: a missing time part simply becomes 0. For
        // year, month and day the presence is recorded in f, so that FireTimeForDate can tell a
        // missing part from a zero.
        bool present = false;
        f.year = Field(L, 1, "year", f.hasYear);
        f.month = Field(L, 1, "month", f.hasMonth);
        f.day = Field(L, 1, "day", f.hasDay);
        f.hour = Field(L, 1, "hour", present);
        f.minute = Field(L, 1, "min", present);
        f.second = Field(L, 1, "sec", present);
        fire = NotificationScheduler::FireTimeForDate(f, std::time(nullptr));
    }
    else
    {
        return luaL_error(L,
                          "bad argument #1 to 'scheduleNotification' (number or table "
                          "expected, got %s)",
                          luaL_typename(L, 1));
    }
    NotificationScheduler* scheduler = NotificationScheduler::Get(L);
    // Without a scheduler the caller gets nil rather than an error, so there is no record to
    // cancel later.
    if (!scheduler)
    {
        lua_pushnil(L);
        return 1;
    }
    // Owned here until the scheduler takes it: a Lua error raised while the
    // options are read (it unwinds as a C++ exception) frees it.
    std::unique_ptr<KorvelValue, void (*)(KorvelValue*)> owned(KorvelValueCreateDictionary(),
                                                               &KorvelValueRelease);
    KorvelValue* info = owned.get();
    std::int64_t badge = 0;
    // The options are optional. Without a table the notification is still scheduled, with a badge
    // of 0 and no text.
    if (lua_istable(L, 2))
    {
        lua_getfield(L, 2, "alert");
        if (lua_istable(L, -1))
        {
            // An absolute index, because each field read below pushes a value and would shift a
            // relative one. The three fields are popped together, which leaves the alert table for
            // the pop after the branch.
            const int alert = lua_gettop(L);
            lua_getfield(L, alert, "body");
            PutString(info, "alert", L, -1);
            lua_getfield(L, alert, "action");
            PutString(info, "action", L, -1);
            lua_getfield(L, alert, "launchImage");
            PutString(info, "launchImage", L, -1);
            lua_pop(L, 3);
        }
        else
        {
            PutString(info, "alert", L, -1);
        }
        lua_pop(L, 1);
        lua_getfield(L, 2, "badge");
        badge = Qel::PluginSupport::Whole(L, lua_gettop(L), "notifications.scheduleNotification",
                                          "'badge'", INT_MIN, INT_MAX);
        lua_pop(L, 1);
        lua_getfield(L, 2, "sound");
        PutString(info, "sound", L, -1);
        lua_pop(L, 1);
        lua_getfield(L, 2, "custom");
        if (lua_istable(L, -1))
        {
            if (KorvelValue* custom = KorvelLuaCreateDictionary(L, lua_gettop(L)))
            {
                PutValue(info, "custom", custom);
            }
        }
        lua_pop(L, 1);
    }
    // Done outside the options branch so that the dictionary has a badge in every case.
    PutValue(info, "badge", KorvelValueCreateNumber(static_cast<double>(badge)));
    // release gives up ownership at the moment of the call, so the dictionary is not freed a
    // second time when owned goes out of scope.
    NotificationScheduler::Record* record = scheduler->Schedule(fire, owned.release());
    // cancelNotification recognises the userdata by this metatable name, so both places must use
    // the same one.
    KorvelLuaPushUserdata(L, record, kMetatable);
    return 1;
}

int cancelNotification(lua_State* L)
{
    Qel::MPlatform* platform = Qel::LuaContext::GetPlatform(L);
    const int type = lua_type(L, 1);
    // A missing argument and an explicit nil are treated alike and pass a null record on. Values
    // that are neither nil nor full userdata are ignored without an error.
    if (type == LUA_TNONE || type == LUA_TNIL)
    {
        if (platform)
        {
            platform->CancelNotification(nullptr);
        }
    }
    else if (type == LUA_TUSERDATA)
    {
        void** box = static_cast<void**>(lua_touserdata(L, 1));
        if (lua_getmetatable(L, 1))
        {
            luaL_getmetatable(L, kMetatable);
            // The userdata may belong to another library with a different layout. Its content is
            // read as a record pointer only once its metatable proves to be the one registered
            // under kMetatable.
            const bool ours = lua_rawequal(L, -1, -2) != 0;
            lua_pop(L, 2);
            if (ours && box && *box && platform)
            {
                platform->CancelNotification(*box);
            }
        }
    }
    return 0;
}

int registerForPushNotifications(lua_State* L)
{
    const int top = lua_gettop(L);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaded");
    lua_getfield(L, -1, "config");
    // Remembers whether config was loaded before this call, which decides at the end whether its
    // traces are removed.
    const bool wasLoaded = !lua_isnil(L, -1);
    lua_settop(L, top);
    lua_getglobal(L, "require");
    lua_pushliteral(L, "config");
    lua_call(L, 1, 0); // an error in config.lua reaches the caller
    int kinds = 0;
    bool any = false;
    lua_getglobal(L, "application");
    // Walks application.notification.iphone.types one level at a time. A level that is not a table
    // ends the walk with no kinds, and the values left on the stack are cleared by the lua_settop
    // below.
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, "notification");
        if (lua_istable(L, -1))
        {
            lua_getfield(L, -1, "iphone");
            if (lua_istable(L, -1))
            {
                lua_getfield(L, -1, "types");
                if (lua_istable(L, -1))
                {
                    const int count = static_cast<int>(lua_objlen(L, -1));
                    for (int i = 1; i <= count; ++i)
                    {
                        lua_rawgeti(L, -1, i);
                        const char* kind =
                            lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
                        // Each known name adds one bit, so repeats change nothing: "badge" and
                        // "alert" give 1 | 4 = 5. Unknown names and entries that are not strings
                        // add 0.
                        kinds |= !std::strcmp(kind, "badge")   ? 1
                                 : !std::strcmp(kind, "sound") ? 2
                                 : !std::strcmp(kind, "alert") ? 4
                                                               : 0;
                        any = true;
                        lua_pop(L, 1);
                    }
                }
            }
        }
    }
    lua_settop(L, top);
    // If this call loaded config, both the application global and the package.loaded entry are
    // cleared, so a later require runs the file again. If it was loaded earlier, other code may be
    // using it and it stays.
    if (!wasLoaded)
    {
        lua_pushnil(L);
        lua_setglobal(L, "application");
        lua_getglobal(L, "package");
        lua_getfield(L, -1, "loaded");
        lua_pushnil(L);
        lua_setfield(L, -2, "config");
        lua_settop(L, top);
    }
    // With no recognised type there is nothing to register for, and no event is sent.
    if (!any || kinds == 0)
    {
        return 0;
    }
    // This system has no push service: registration fails on a later frame.
    LocalServices* services = LocalServices::Get(L);
    if (!services)
    {
        return 0;
    }
    services->Post(0,
                   [services](lua_State*)
                   {
                       // The chain from context to delegate is looked up when the posted call
                       // runs, not when it is queued. A null link on the way drops the failure
                       // without an event.
                       KorvelRuntimeContext* context = static_cast<KorvelRuntimeContext*>(
                           KorvelLuaGetContext(services->MainState()));
                       KorvelView* view =
                           context ? static_cast<KorvelView*>(context->engine) : nullptr;
                       if (KorvelAppDelegate* app = view ? view->GetAppDelegate() : nullptr)
                       {
                           app->DidFailToRegisterForRemoteNotifications(
                               "remote notifications are not available on this system");
                       }
                   });
    return 0;
}

} // namespace PluginNotificationsLocal
} // namespace

KORVEL_EXPORT int luaopen_plugin_notifications(lua_State* L)
{
    using namespace PluginNotificationsLocal;
    const luaL_Reg functions[] = {{"scheduleNotification", &scheduleNotification},
                                  {"cancelNotification", &cancelNotification},
                                  {"registerForPushNotifications", &registerForPushNotifications},
                                  {nullptr, nullptr}};
    Qel::PluginSupport::PushLibrary(L, "plugin_notifications.cpp", functions);
    return 1;
}
