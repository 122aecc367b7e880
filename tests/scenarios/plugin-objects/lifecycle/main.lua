-- Creation, finalization, failed pushes and the life of shared streams.
local objtest = require("plugin.objtest")

-- User data replaced by the create callback reaches the later callbacks
-- (the creator's own translation is the first of them).
local replaced = objtest.push("Rect", "replace+checkuserdata", 10, 10, 5, 5)
replaced:translate(1, 1)

-- Finalize runs once, before the "finalize" event; removing twice changes nothing.
local finalized = objtest.push("Rect", "finalize", 10, 10, 5, 5)
finalized:addEventListener("finalize", function()
	print("finalize event")
end)
finalized:removeSelf()
print("removed")

-- Failed pushes: nothing made, an empty stack, and the next display.newRect is stock.
local function failed(label, ...)
	print(label, ...)
	local rect = display.newRect(0, 0, 5, 5)
	print("  next newRect answers 'answer' with", rect.answer)
	rect:removeSelf()
end
local stage = display.getCurrentStage()
local before = stage.numChildren
failed("null source", objtest.push("Rect", "null", 1, 2, 3, 4))
failed("bad reference", objtest.pushRef("Rect", objtest.numberRef(), 1, 2, 3, 4))
failed("another metatable", objtest.pushRef("Rect", objtest.tableRef(), 1, 2, 3, 4))
failed("refused list", objtest.push("Rect", "nomethod", 1, 2, 3, 4))
failed("string width", objtest.push("ImageRect", "answer", "missing.png", "wide", 10))
print("stage children unchanged", stage.numChildren == before)

-- An argument error of the display function reaches the script's pcall; the
-- next line is stock.
print(pcall(objtest.push, "Line", "answer", 1, 2, 3))
local line = display.newLine(0, 0, 10, 10)
print("next line answers", line.answer, line.strokeWidth)

-- A built stream, released by the plugin at once, lives while an object made
-- from it does.
local ref, left = objtest.build("answer")
print("built", ref >= 0, "values left", left)
local refused, leftRefused = objtest.build("null")
print("refused build", refused, "values left", leftRefused)
local weak = setmetatable({}, { __mode = "v" })
weak.stream = objtest.stream(ref)
local first = objtest.pushRef("Rect", ref, 1, 1, 2, 2)
local second = objtest.pushRef("Circle", ref, 1, 1, 2)
objtest.release(ref)
print("from the stream", first.answer, second.answer)
first:removeSelf()
first = nil
-- Removed objects are finalized after the frame.
timer.performWithDelay(1, function()
	collectgarbage()
	print("one object left, stream kept", weak.stream ~= nil, second.answer)
	second:removeSelf()
	second = nil
	timer.performWithDelay(1, function()
		collectgarbage()
		print("both removed, stream kept", weak.stream ~= nil)
	end)
end)
