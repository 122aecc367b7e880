-- Handles: what callbacks can do with them, and how long they live.
local objtest = require("plugin.objtest")
print("outside callbacks, a slot:", objtest.slot())

-- before and after of one call share a handle unless freshHandlePerCall is
-- set; then before's is dead by the time after runs.
local shared = objtest.push("Rect", "fresh0", 10, 10, 5, 5)
local fresh = objtest.push("Rect", "fresh1", 10, 10, 5, 5)
print("-- translate")
shared:translate(1, 1)
fresh:translate(1, 1)

-- A handle kept past its callback names nothing.
local kept = objtest.push("Rect", "keep", 10, 10, 5, 5)
print("kept handle, invalidate afterwards:", objtest.invalidateKept())

-- The create callback: no parent yet (slot filled with none), no stage.
objtest.push("Circle", "createprobe", 10, 10, 5)

-- Draw's box holds the object and the renderer: six slots left.
objtest.push("Rect", "slots", 100, 100, 5, 5)

-- Children of a group: indexes outside, then child 0 (itself a group).
local walked = objtest.push("Group", "walk")
local inner = display.newGroup()
walked:insert(inner)
inner:insert(display.newRect(0, 0, 4, 4))
inner:insert(display.newRect(0, 0, 4, 4))
walked:insert(display.newRect(0, 0, 4, 4))

-- Messages: a stock rect ignores them, plugin objects (a group too) get the
-- three values unchanged, and so does the sending group itself.
local sender = objtest.push("Group", "sendall+message")
sender:insert(display.newRect(0, 0, 4, 4))
sender:insert(objtest.push("Rect", "message", 0, 0, 4, 4))
sender:insert(objtest.push("Group", "message"))

-- A message that shares the sender's handles arrives although the sender's
-- box is full.
local full = objtest.push("Group", "sendfull")
full:insert(objtest.push("Rect", "messageshared", 0, 0, 4, 4))

-- A write callback raising a Lua error: the script's pcall catches it and no
-- box is left behind.
local refusing = objtest.push("Rect", "writeerror", 10, 10, 5, 5)
print("write", pcall(function()
	refusing.x = 5
end))
print("after the error, a slot:", objtest.slot())

timer.performWithDelay(1, function()
	print("next frame, a slot:", objtest.slot())
end)
