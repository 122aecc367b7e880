-- In graphics compatibility mode 1 a body given to an object whose geometry
-- is not centred on its origin (a group) is centred on the object's bounds.
local physics = require("physics")
local function f(...) local t = {} for i, v in ipairs({...}) do t[i] = string.format("%.3f", v) end return table.concat(t, " ") end
physics.start()
physics.setGravity(0, 0)
local group = display.newGroup()
group.x, group.y = 100, 100
display.newRect(group, 40, -10, 20, 20) -- top-left corner: bounds 40..60, -10..10
physics.addBody(group, {density = 1})
print("local centre", f(group:getMassLocalCenter()))
print("mass", f(group.mass))
local rect = display.newRect(200, 200, 30, 30) -- centred: nothing added
physics.addBody(rect, {density = 1})
print("rect centre", f(rect:getMassLocalCenter()))
