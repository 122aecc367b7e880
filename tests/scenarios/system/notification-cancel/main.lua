-- system.scheduleNotification hands back the notifications plugin's own
-- handle, and system.cancelNotification with that handle cancels just it.
require("plugin.notifications")
local t0 = system.getTimer()
Runtime:addEventListener("notification", function(e)
    print(string.format("%.1f", (system.getTimer() - t0) / 1000), e.type, e.alert)
end)
local kept = system.scheduleNotification(1, { alert = "kept" })
local gone = system.scheduleNotification(1, { alert = "gone" })
print("handles", type(kept), kept ~= gone)
system.cancelNotification(gone)
