-- The search field over a native text field: typed text shows the cancel
-- button, submitting drops the keyboard, the field follows the widget, the
-- cancel button clears, and removing the widget removes the native field.
local widget = require("widget")
display.newRect(160, 240, 320, 480):setFillColor(0.85, 0.9, 0.95)

local step = 0
local field, cancel
field = widget.newSearchField({
	x = 160, y = 80, width = 240, placeholder = "Search",
	listener = function(event)
		print("frame " .. step, event.phase, event.text or "", "cancel shown", cancel.isVisible)
	end,
})
cancel = field._view[5]
local tf = field.textField
print("native field", type(tf), tf.placeholder, "background", tf.hasBackground, tf.align)
print("placed at", tf.x, tf.y, "cancel shown", cancel.isVisible)

Runtime:addEventListener("enterFrame", function()
	step = step + 1
	if step == 2 then
		native.setKeyboardFocus(tf)
	elseif step == 12 then
		field.x, field.y = 160, 200
	elseif step == 14 then
		print("moved to", tf.x, tf.y)
	elseif step == 18 then
		print("after cancel: text [" .. tf.text .. "] cancel shown", cancel.isVisible)
		field:removeSelf()
	elseif step == 20 then
		print("after removeSelf: field still shown", tf.isVisible == true)
	end
end)
