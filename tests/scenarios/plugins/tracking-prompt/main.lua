-- The tracking prompt over the dimmed scene, "Ask Not to Track" and "Allow",
-- answered by a click on Allow (setup runs that first run; the screenshot
-- is its frame 3). This second run with the same home finds the answer and
-- the advertising id made with it kept, and no prompt is shown again.
local att = require("plugin.att")
local id = require("plugin.advertisingId")
display.newRect(160, 240, 320, 480):setFillColor(0.25, 0.45, 0.7)
display.newText("Game", 160, 120, native.systemFont, 30)
Runtime:addEventListener("touch", function(e)
  if e.phase == "began" then print("the scene heard a touch") end
end)

if att.status == "notDetermined" then
  att.request(function(e)
    local adId = id.getAdvertisingId()
    local f = io.open("first-id.txt", "w")
    f:write(adId)
    f:close()
    print("answered", e.status, adId ~= "00000000-0000-0000-0000-000000000000", id.isTrackingEnabled())
  end)
else
  for line in io.lines("first-run.txt") do
    if not line:find("Platform: ", 1, true) then print("first run:", line) end
  end
  local f = io.open("first-id.txt")
  local first = f:read("*a")
  f:close()
  local now = id.getAdvertisingId()
  print("second run", att.status, #now, now == first, id.isTrackingEnabled())
  att.request(function(e) print("answered without a prompt", e.status) end)
end
