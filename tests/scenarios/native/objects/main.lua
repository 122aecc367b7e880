-- A native object on content twice the surface's size: its drawing covers
-- its screen rectangle, touches on it reach no scene or Runtime listener,
-- culling keeps a hidden object hidden, and getNativeProperty /
-- setNativeProperty answer through kept functions after removeSelf.
display.newRect(160, 240, 320, 480):setFillColor(0.1, 0.1, 0.3)
local under = display.newRect(60, 45, 100, 50)
under:addEventListener("touch", function(event)
    print("rect under the field heard", event.phase)
end)
Runtime:addEventListener("touch", function(event)
    print("Runtime heard", event.phase, event.x, event.y)
end)

local field = native.newTextField(60, 45, 100, 50)
local b = field.contentBounds
print("stage bounds", b.xMin, b.yMin, b.xMax, b.yMax)

print("getNativeProperty x", select("#", field:getNativeProperty("x")))
print("setNativeProperty x", field:setNativeProperty("x", 1))
field:getNativeProperty()
field:setNativeProperty()
local get, set = field.getNativeProperty, field.setNativeProperty

local hidden = native.newTextField(160, 400, 100, 40)
hidden.isVisible = false

local step = 0
Runtime:addEventListener("enterFrame", function()
    step = step + 1
    if step == 4 then
        hidden.x = -1000 -- culled
    elseif step == 6 then
        hidden.x = 160 -- back on screen: still hidden
    elseif step == 8 then
        print("hidden stays hidden", hidden.isVisible)
        field:removeSelf()
    elseif step == 9 then
        print("kept get after removeSelf", select("#", get("x")))
        print("kept set after removeSelf", set("x", 1))
        native.requestExit()
    end
end)
