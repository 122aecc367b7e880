-- Fonts from the native library drive text objects; one alert at a time
-- (later ones are refused and never answered); a cancelled alert answers
-- on a later frame; requestExit ends the game before the frame limit.
local bold = native.newFont(native.systemFontBold, 20)
print("bold font", type(bold))
local copy = native.newFont(bold)
print("copy of a font", type(copy))
print("named font", type(native.newFont("NoSuchFontAnywhere", 12)))
local plain = display.newText("Hi", 10, 10, native.systemFont, 12)
local big = display.newText("Hi", 10, 10, bold)
print("bold text is larger", big.height > plain.height)
print("text from a copy", display.newText("Hi", 0, 0, copy).height == big.height)
local names = native.getFontNames()
print("font names", #names > 0, type(names[1]))

print("bad alert", native.showAlert(nil, "x"))
local function onFirst(event)
    print("first", event.name, event.action, event.index)
end
local first = native.showAlert("Save", "Keep changes?", { "Yes", "No" }, onFirst)
print("alert userdata", type(first))
local second = native.showAlert("Quit", "Really?", { "OK" }, 5)
local third = native.showAlert("Drop", "Gone", { "A", "B", "C" }, {
    completion = function(self, event)
        print("third", event.action, event.index)
    end,
})
native.cancelAlert(third, 2)
native.cancelAlert(third, 0)

print("canShowPopup", native.canShowPopup("appStore"), native.canShowPopup(3))
print("showPopup", native.showPopup(3))
print("setProperty", pcall(native.setProperty))
print("getProperty", pcall(native.getProperty, 1))
print("newTextBox", pcall(function() native.newTextBox(0, 0, 0, 10) end))
print("newTextField", native.newTextField(0, 0, 0, 10))
print("newMapView", type(native.newMapView(0, 0, 50, 10)))
native.showWebPopup(0, 0, 10, 10, 7)

local frames = 0
Runtime:addEventListener("enterFrame", function()
    frames = frames + 1
    print("frame", frames)
    if frames == 2 then
        native.cancelAlert(first)
        native.cancelAlert(first) -- already closed: nothing more happens
    elseif frames == 3 then
        native.requestExit()
    end
end)
