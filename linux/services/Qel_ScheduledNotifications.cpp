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
    lua_getfield(L, -1, "scheduleNotification");
    for (int i = first; i <= top; ++i)
    {
        lua_pushvalue(L, i);
    }
    void* handle = nullptr;
    if (lua_pcall(L, top >= first ? top - first + 1 : 0, 1, 0) == 0)
    {
        // The answer must be the plugin's notification object.
        void** box = static_cast<void**>(luaL_checkudata(L, -1, "notification"));
        handle = box ? *box : nullptr;
    }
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
