local att = require("plugin.att")
local id = require("plugin.advertisingId")
print("status", att.status, id.getAdvertisingId(), id.isTrackingEnabled())
local frame = 0
Runtime:addEventListener("enterFrame", function() frame = frame + 1 end)
local listener = {}
function listener:att(e)
  print("frame", frame, e.name, e.status, e.status == att.status, self == listener)
  print("id", id.getAdvertisingId() ~= "00000000-0000-0000-0000-000000000000", id.isTrackingEnabled())
  att.request(function(e2) print("again", frame, e2.status) end)
end
print("request", select("#", att.request(listener)))
print("sync", frame)
-- A table without its method gets nothing, and no error escapes.
att.request({})
local u = require("plugin.tessarogeneralfuncs")
local a, b = u.getuuid(), u.getuuid()
print(#a, a:sub(9, 9), a:sub(14, 14), a:sub(19, 19), a:sub(24, 24), a:sub(15, 15),
      a == a:upper(), a ~= b)
