#pragma once

struct lua_State;

namespace Qel
{

// The deprecated system.scheduleNotification hands its arguments to the
// notifications plugin. On success the plugin's own "notification" userdata
// is left on top of the stack and its pointer is the answer.
void* ScheduleThroughNotificationsPlugin(lua_State* L, int index);
// A notification handle was collected: the scheduler may forget the record.
void ReleaseScheduledNotification(void* notificationId);
// Cancels one notification, or every one for a null id.
void CancelScheduledNotification(void* notificationId);

} // namespace Qel
