local n = require("plugin.notifications")
local t0 = system.getTimer()
local function keys(t)
  local list = {}
  for k, v in pairs(t) do
    list[#list + 1] = k .. "=" .. (type(v) == "table" and "{...}" or tostring(v))
  end
  table.sort(list)
  return table.concat(list, " ")
end
Runtime:addEventListener("notification", function(e)
  print(string.format("%.1f", (system.getTimer() - t0) / 1000), keys(e))
  if e.custom and e.type == "local" then print("custom", e.custom.level, e.custom.nested.deep[2]) end
  if e.custom and e.type == "remote" then print("custom", e.custom.from, e.custom.ignored) end
end)
local plain = n.scheduleNotification(60)
print("handle", type(plain))
n.scheduleNotification(61, { alert = { body = "Come back", action = "Play" }, badge = 3.9,
                             sound = "ding.wav", custom = { level = 7, nested = { deep = { "a", "b" } } } })
local gone = n.scheduleNotification(62, { alert = "never" })
n.cancelNotification(gone)
n.cancelNotification("x")
-- A badge out of range is named as the badge; a table shared at every level
-- (2^20 places) converts only up to the limit of values, quickly.
n.cancelNotification(n.scheduleNotification(63, { badge = 1e20 }))
local shared = {}
for _ = 1, 20 do shared = { a = shared, b = shared } end
n.cancelNotification(n.scheduleNotification(64, { custom = shared }))
print("string time", pcall(n.scheduleNotification, "soon"))
print("register", select("#", n.registerForPushNotifications()), application, package.loaded.config)
