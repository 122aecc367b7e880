-- "collectlua" collects Lua garbage only; "collect" also releases display
-- objects removed from their group, which then get their "finalize" event.
local group = display.newGroup()
local rect = display.newRect(group, 10, 10, 20, 20)
rect:addEventListener("finalize", function()
    print("finalize")
end)
group:remove(rect)
rect = nil
collectgarbage("collectlua")
print("after collectlua")
collectgarbage("collect")
print("after collect")
