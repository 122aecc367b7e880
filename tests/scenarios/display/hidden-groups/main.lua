-- Groups that are not drawn for a while (hidden or fully transparent) come
-- back with their current transform and children.
-- White: hidden before the first frame, shown at frame 4 (at 120, 70).
local g = display.newGroup(); g.x, g.y = 100, 50
display.newRect(g, 20, 20, 30, 30)
g.isVisible = false
-- Red: drawn, hidden, moved while hidden, shown (at 220, 170).
local g2 = display.newGroup(); g2.x, g2.y = 0, 150
local r2 = display.newRect(g2, 20, 20, 30, 30); r2:setFillColor(1,0,0)
-- Blue: hidden from the start, its child added when it is shown (at 120, 320).
local g3 = display.newGroup(); g3.x, g3.y = 100, 300
g3.isVisible = false
-- Green: alpha 0 from the start, then 1 (at 220, 420).
local g4 = display.newGroup(); g4.x, g4.y = 200, 400
local r4 = display.newRect(g4, 20, 20, 30, 30); r4:setFillColor(0,1,0)
g4.alpha = 0
local f = 0
Runtime:addEventListener("enterFrame", function()
  f = f + 1
  if f == 2 then g2.isVisible = false end
  if f == 3 then g2.x = 200 end
  if f == 4 then g.isVisible = true; g2.isVisible = true; g3.isVisible = true; g4.alpha = 1
    local r3 = display.newRect(g3, 20, 20, 30, 30); r3:setFillColor(0,0,1) end
end)
