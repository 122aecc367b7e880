-- Draws one of every control with the theme named by the global THEME, using
-- only the engine's own theme art.
local widget = require("widget")
widget.setTheme(THEME)
local dark = THEME == "widget_theme_android_holo_dark"
display.setDefault("background", dark and 0.1 or 0.94)

widget.newButton({ label = "Button", x = 160, y = 40 })
local pressed = widget.newButton({ label = "Pressed", x = 160, y = 96, width = 140, height = 40 })
pressed:_setState("over")
widget.newSlider({ x = 160, y = 146, width = 220, value = 30 })
widget.newSwitch({ x = 60, y = 196, initialSwitchState = true })
widget.newSwitch({ x = 130, y = 196 })
widget.newSwitch({ style = "radio", x = 190, y = 196, initialSwitchState = true })
widget.newSwitch({ style = "checkbox", x = 240, y = 196, initialSwitchState = true })
widget.newSwitch({ style = "checkbox", x = 280, y = 196 })
widget.newStepper({ x = 100, y = 246, initialValue = 0 })
local spinner = widget.newSpinner({ x = 240, y = 246 })
widget.newSegmentedControl({ x = 160, y = 296, segments = { "Day", "Week", "Month" }, segmentWidth = 70,
	defaultSegment = 2 })
local progress = widget.newProgressView({ x = 160, y = 336, width = 220 })
progress:setProgress(0.6)
widget.newSearchField({ x = 160, y = 376, width = 220, placeholder = "Search" })
widget.newTabBar({
	left = 0,
	top = 480 - (widget.theme.tabBar.height or widget.theme.tabBar.backgroundFrameHeight),
	width = 320,
	buttons = {
		{ label = "First", selected = true },
		{ label = "Second" },
		{ label = "Third" },
	},
})
