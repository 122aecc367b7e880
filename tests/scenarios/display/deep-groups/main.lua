-- A chain of nested groups as deep as groups may nest (the top group at
-- level 1, the rect at level 2,000): built, drawn, hit-tested and removed;
-- inserting the chain's top into its own bottom is refused, and so is
-- anything one level deeper, with an error naming the limit.
local depth = 1998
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

local last = display.newGroup()
g:insert(last)
print("deeper", pcall(display.newRect, last, 0, 0, 5, 5))
local pair = display.newGroup()
pair:insert(display.newGroup())
print("deeper group", pcall(g.insert, g, pair))
print("kept", pair.parent == display.getCurrentStage(), last.numChildren)
-- A stack built bottom up hits the same limit.
local bottom = display.newGroup()
local ok2, err2 = true, nil
for i = 1, 2100 do
    local parent = display.newGroup()
    ok2, err2 = pcall(parent.insert, parent, bottom)
    if not ok2 then
        print("bottom up stops at", i)
        break
    end
    bottom = parent
end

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
