-- Removing a group walks its children for widgets to finalize: a number a
-- script wrote as the group's numChildren (2^53, NaN, a string) does not
-- lead that walk, which reads the children themselves.
local widget = require("widget")
for _, count in ipairs({ 2 ^ 53, 0 / 0, "many", -1 }) do
    local g = display.newGroup()
    local button = widget.newButton({ label = "b" })
    g:insert(display.newRect(0, 0, 5, 5))
    g:insert(button)
    rawset(g, "numChildren", count)
    g:removeSelf()
    print(tostring(count), "removed, the button with it:", button.parent == nil)
end
-- A group stored as a child field of its own table, or of a group inside
-- it, ends the walk there instead of looping until the stack runs out.
local outer, inner = display.newGroup(), display.newGroup()
local button = widget.newButton({ label = "b" })
outer:insert(inner)
inner:insert(button)
rawset(outer, 2, outer)
rawset(inner, 2, outer)
print("cycle removed:", pcall(outer.removeSelf, outer), button.parent == nil)
native.requestExit()
