-- Pending notifications survive a restart. setup runs the first run with
-- this home: it schedules one for 30 s later and cancels another. This
-- second run fires the kept one once, with its contents; the cancelled one
-- never comes. (The second run starts well within those 30 s; its 1000
-- frames at 30 a second cover them.)
local n = require("plugin.notifications")
local first = io.open("first-run.txt")
if not first then
  n.scheduleNotification(30, { alert = { body = "Come back" }, badge = 2, custom = { level = 4 } })
  n.cancelNotification(n.scheduleNotification(31, { alert = "cancelled" }))
  print("scheduled")
  return
end
for line in first:lines() do
  if not line:find("Platform: ", 1, true) then print("first run:", line) end
end
first:close()
local fired = 0
Runtime:addEventListener("notification", function(e)
  fired = fired + 1
  print("fired", fired, e.type, e.applicationState, e.alert, e.badge, e.custom.level)
end)
