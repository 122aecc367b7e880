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
native.requestExit()
