-- Picker wheels: values, selecting, snapping after a drag, and the warnings.
local widget = require("widget")
local picker = widget.newPickerWheel({
	x = 160, y = 130,
	columns = {
		{ labels = { "Jan", "Feb", "Mar", "Apr", "May", "Jun" }, startIndex = 2, width = 140 },
		{ labels = { "1", "2", "3", "4", "5", "6", "7", "8" }, startIndex = 5, width = 140 },
	},
	onValueSelected = function(event)
		print("selected", event.column, event.row)
	end,
})
local function values()
	local v = picker:getValues()
	return v[1].value .. "/" .. v[1].index .. " " .. v[2].value .. "/" .. v[2].index
end
print("values", values())
picker:selectValue(2, 1.5)
picker:selectValue(3, 1)
picker:selectValue(1, 9)
print("after bad selects", values())
picker:selectValue(1, 4)
print("after selectValue(1, 4)", values())

-- Warnings, with the construction going on with the fallback.
local wide = widget.newPickerWheel({ style = "resizable", columns = { { labels = { "a" } } }, y = 380, x = 160 })
print("resizable default width", wide and wide._view[1].width)
widget.newPickerWheel({ style = "resizable", width = 300, rowHeight = 30.6, columns = { { labels = { "a" }, width = "x" },
	{ labels = { "b" }, width = -5 }, { labels = { "c" }, width = 250 } } }):removeSelf()
widget.newPickerWheel({ style = "resizable", rowHeight = 0.2, width = 200, columns = {} }):removeSelf()
widget.newPickerWheel({ columns = { { labels = { "a" }, width = 200 }, { labels = { "b" }, width = 100 } } }):removeSelf()
widget.setTheme("widget_theme_ios")
print("legacy theme", widget.newPickerWheel({ style = "resizable", columns = {} }))
widget.setTheme("widget_theme_ios7")
wide:removeSelf()

local frame = 0
Runtime:addEventListener("enterFrame", function()
	frame = frame + 1
	if frame == 40 then
		print("after drag", values())
	end
end)
