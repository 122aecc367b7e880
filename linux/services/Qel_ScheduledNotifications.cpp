#include "services/Qel_ScheduledNotifications.hpp"

#include "KorvelLua.h"
#include "services/Qel_NotificationScheduler.hpp"

#include <lua.hpp>

namespace Qel
{

// The deprecated system.scheduleNotification hands its arguments to the
// notifications plugin. On success the plugin's own "notification" userdata is
// left on top of the stack for the system library to return, and its pointer
// is the answer; nothing is pushed otherwise.
void* ScheduleThroughNotificationsPlugin(lua_State* L, int index)
{
    if (!L)
    {
        return nullptr;
    }
    const int top = lua_gettop(L);
    const int first = index > 0 ? index : top + index + 1;
    lua_getglobal(L, "require");
    lua_pushliteral(L, "plugin.notifications");
    if (lua_pcall(L, 1, 1, 0) != 0)
    {
        KorvelLuaError(L, "system.scheduleNotification: Notifications plugin not found, you need "
                          "to include the plugin in your build.settings file.  This function "
                          "has been deprecated.");
        lua_settop(L, top);
        return nullptr;
    }
    // What is wrong with the plugin is said in the game's words.
    if (!lua_istable(L, -1))
    {
        const char* type = luaL_typename(L, -1);
        lua_settop(L, top);
        luaL_error(L,
                   "system.scheduleNotification: plugin.notifications is a %s, not the "
                   "notifications library",
                   type);
        return nullptr;
    }
    lua_getfield(L, -1, "scheduleNotification");
    if (!lua_isfunction(L, -1))
    {
        lua_settop(L, top);
        luaL_error(L, "system.scheduleNotification: plugin.notifications has no "
                      "scheduleNotification function");
        return nullptr;
    }
    for (int i = first; i <= top; ++i)
    {
        lua_pushvalue(L, i);
    }
    if (lua_pcall(L, top >= first ? top - first + 1 : 0, 1, 0) != 0)
    {
        const char* message = lua_tostring(L, -1);
        KorvelLuaError(L, "system.scheduleNotification: plugin.notifications failed: %s",
                       message ? message : "(error object is not a string)");
        lua_settop(L, top);
        return nullptr;
    }
    // The answer must be the plugin's notification object.
    void** box = static_cast<void**>(lua_touserdata(L, -1));
    bool ours = false;
    if (box && lua_type(L, -1) == LUA_TUSERDATA && lua_getmetatable(L, -1))
    {
        luaL_getmetatable(L, "notification");
        ours = lua_rawequal(L, -1, -2) != 0;
        lua_pop(L, 2);
    }
    if (!ours)
    {
        const char* type = luaL_typename(L, -1);
        lua_settop(L, top);
        luaL_error(L,
                   "system.scheduleNotification: plugin.notifications answered with a %s "
                   "that is not a notification",
                   type);
        return nullptr;
    }
    void* handle = *box;
    if (!handle)
    {
        lua_settop(L, top);
        return nullptr;
    }
    lua_replace(L, -2); // drop the module, keep the notification
    return handle;
}

// A notification handle was collected: the scheduler may forget the record
// once it fired or was cancelled.
void ReleaseScheduledNotification(void* notificationId)
{
    NotificationScheduler* scheduler = NotificationScheduler::Current();
    if (scheduler && notificationId && scheduler->Owns(notificationId))
    {
        scheduler->Release(static_cast<NotificationScheduler::Record*>(notificationId));
    }
}

void CancelScheduledNotification(void* notificationId)
{
    NotificationScheduler* scheduler = NotificationScheduler::Current();
    if (!notificationId)
    {
        // Cancelling every notification also clears the badge.
        if (scheduler)
        {
            scheduler->CancelAll();
        }
        return;
    }
    if (scheduler && scheduler->Owns(notificationId))
    {
        scheduler->Cancel(static_cast<NotificationScheduler::Record*>(notificationId));
    }
}

} // namespace Qel
