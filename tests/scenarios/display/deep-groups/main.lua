-- A chain of 1,000 nested groups (the scene is walked recursively; this
-- depth fits the sanitizer build's larger frames too): built, drawn,
-- hit-tested and removed; inserting the chain's top into its own bottom is
-- refused.
local depth = 1000
local top = display.newGroup()
local g = top
for _ = 1, depth do
    local c = display.newGroup()
    g:insert(c)
    g = c
end
g.x = 10
local r = display.newRect(g, 100, 100, 50, 50)
r:setFillColor(1, 0, 0)
local ok = pcall(g.insert, g, top)
print("cycle refused", not ok or top.parent ~= g)

local touched = false
r:addEventListener("touch", function() touched = true return true end)

local frame = 0
Runtime:addEventListener("enterFrame", function()
    frame = frame + 1
    if frame == 2 then
        print("content position", r:localToContent(0, 0))
        print("bounds", r.contentBounds.xMin, r.contentBounds.yMin)
    elseif frame == 4 then
        print("touched", touched)
        top:removeSelf()
        print("removed", r.parent == nil or r.x ~= nil)
    end
end)
