-- Soak: 1,000 new objects a frame (rectangles, circles, text and groups),
-- the previous frame's removed, for as many frames as the runner is given.
-- Every 250 frames prints the frame, the Lua heap and the resident set, so
-- memory can be seen to stay flat after warm-up; at frame 600 it also prints
-- the growth of the resident set since frame 60 (after warm-up).
local function rssKB()
  local f = io.open("/proc/self/statm")
  if not f then return -1 end
  local _, resident = f:read("*n", "*n")
  f:close()
  return resident * 4
end

local previous
local frame = 0
local warm
Runtime:addEventListener("enterFrame", function()
  frame = frame + 1
  if previous then previous:removeSelf() end
  local g = display.newGroup()
  for i = 1, 1000 do
    local k = i % 4
    local x, y = (i * 7) % 320, (i * 13) % 480
    if k == 0 then
      display.newRect(g, x, y, 10, 10):setFillColor(i % 2, 0.5, 0.2)
    elseif k == 1 then
      display.newCircle(g, x, y, 5)
    elseif k == 2 then
      local inner = display.newGroup()
      g:insert(inner)
      display.newRoundedRect(inner, x, y, 12, 8, 2)
    else
      display.newLine(g, x, y, x + 10, y + 5)
    end
  end
  previous = g
  if frame == 60 then
    warm = rssKB()
  elseif frame == 600 and warm then
    local now = rssKB()
    print(string.format("frame 600  rss %d KB  growth since frame 60 %.2f %%", now,
      100 * (now - warm) / warm))
  end
  if frame % 250 == 0 then
    print(string.format("frame %d  lua %.0f KB  rss %d KB", frame, collectgarbage("count"),
      rssKB()))
  end
end)
