-- The widget module: version, themes, construction errors at the game's own
-- line, the display defaults kept, placement, and removal finalizing widgets.
display.setDefault("anchorX", 0)
display.setDefault("anchorY", 0)
local widget = require("widget")
print("version", widget.version, "theme", widget.themeName, "isSeven", widget.isSeven(), "holo results", select("#", widget.isHolo()))
widget.setTheme("widget_theme_ios")
print("ios", widget.isSeven(), select("#", widget.isHolo()))
widget.setTheme("widget_theme_android_holo_dark")
print("holo dark", widget.isSeven(), widget.isHolo())
widget.setTheme("widget_theme_ios7")

local function defaults()
	return display.getDefault("anchorX") .. "," .. display.getDefault("anchorY")
end

-- Construction errors: message at the caller's line, defaults restored.
local cases = {
	{ "newButton", { overFile = "main.lua" } },
	{ "newButton", { defaultFile = "nothere.png" } },
	{ "newSlider", { orientation = "diagonal", width = 200 } },
	{ "newProgressView", {} },
	{ "newTabBar", { backgroundFile = "nothere.png", tabSelectedLeftFile = "a", tabSelectedMiddleFile = "b",
		tabSelectedRightFile = "c" } },
}
for _, case in ipairs(cases) do
	local ok, message = pcall(function()
		widget[case[1]](case[2])
	end)
	print(case[1], ok, message, "defaults", defaults())
end
-- A caller's sheet and a theme entry without segment sizes.
local ownSheet = graphics.newImageSheet("widget_theme_ios7.png", { width = 4, height = 4, numFrames = 4 })
local savedEntry = widget.theme.segmentedControl
widget.theme.segmentedControl = nil
print("segmented", pcall(function()
	widget.newSegmentedControl({ sheet = ownSheet })
end))
widget.theme.segmentedControl = savedEntry
print("unknown theme", pcall(widget.setTheme, "widget_theme_none") and "loaded" or "require error")

local button = widget.newButton({ label = "Go", x = 100, y = 100 })
print("button anchors", button.anchorX, button.anchorY, "at", button.x, button.y)
local placed = widget.newButton({ label = "Placed", left = 10.7, top = 20.9, x = 50, y = 60 })
print("x and y win", placed.x, placed.y)
local rounded = widget.newButton({ label = "Rounded", left = 10.7, top = 20.9 })
print("left/top rounded down", rounded.x, rounded.y)

-- A spinner two plain groups deep: removing the outer group stops its timer.
local outer = display.newGroup()
local inner = display.newGroup()
outer:insert(inner)
local spinner = widget.newSpinner({ x = 160, y = 300 })
inner:insert(spinner)
spinner:start()
local before = spinner._view._image.rotation
local frames = 0
Runtime:addEventListener("enterFrame", function()
	frames = frames + 1
	if frames == 5 then
		print("spinner turned", spinner._view._image.rotation > before)
		outer:removeSelf()
		print("timer after removeSelf", spinner._view._timer)
	end
end)

-- A widget taken out with group:remove (no removeSelf) is finalized too.
local holder = display.newGroup()
local s2 = widget.newSpinner({ x = 60, y = 300 })
holder:insert(s2)
s2:start()
holder:remove(s2)
Runtime:addEventListener("enterFrame", function()
	if frames == 7 then
		print("timers still pending", #timer._runlist)
	end
end)
