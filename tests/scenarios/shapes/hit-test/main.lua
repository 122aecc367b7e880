-- Taps land on the shape whose drawn geometry holds the point: the circle's
-- round edge, the polygon's triangles (not its bounding box), a line's
-- stroke, and invisible fills only when isHitTestable.
local function listen(object, name)
    object:addEventListener("tap", function(e)
        print(name, e.x, e.y)
        return true
    end)
end

listen(display.newCircle(50, 50, 30), "circle")
listen(display.newPolygon(150, 50, {0, -30, 30, 30, -30, 30}), "triangle")
local line = display.newLine(20, 150, 180, 150)
line.strokeWidth = 6
listen(line, "line")

local hidden = display.newRect(50, 250, 60, 60)
hidden:setFillColor(1, 1, 1, 0)
listen(hidden, "transparent rectangle")
local testable = display.newRect(150, 250, 60, 60)
testable:setFillColor(1, 1, 1, 0)
testable.isHitTestable = true
listen(testable, "hit-testable rectangle")

local outlined = display.newRect(100, 350, 60, 60)
outlined.fill = nil
outlined.strokeWidth = 6
listen(outlined, "outline")

Runtime:addEventListener("tap", function(e)
    print("nothing", e.x, e.y)
end)
