-- Errors and warnings of the native, composer and widget functions name the
-- function the game called and the game's own line.
local composer = require("composer")
local widget = require("widget")
local cases = {
	{ "text field size", function() native.newTextField(10, 10, 10) end },
	{ "text field nan", function() native.newTextField(10, 10, 0 / 0, 10) end },
	{ "text box left", function() native.newTextBox("a", 10, 10, 10) end },
	{ "text box size", function() native.newTextBox(10, 10, 0, 10) end },
	{ "map nan", function() native.newMapView(10, 10, 100, 100):addMarker(0 / 0, 1) end },
	{ "goto nil", function() composer.gotoScene(nil) end },
	{ "overlay table", function() composer.showOverlay({}) end },
	{ "load number", function() composer.loadScene(true) end },
	{ "button label", function() widget.newButton({ label = {} }) end },
	{ "button font", function() widget.newButton({ label = "a", font = {} }) end },
}
for _, case in ipairs(cases) do
	local ok, message = pcall(case[2])
	print(case[1], ok, message)
end
print("web view", native.newWebView(50, 50, 100, 100))
