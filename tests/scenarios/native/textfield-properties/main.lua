-- Text field properties: what a write reads back, as one table of cases.
local f = native.newTextField(160, 100, 200, 40)
print("new", f.text, f.inputType, f.align, f.isSecure, f.placeholder, f.margin)

local cases = {
    { "inputType", "email", "email" },
    { "inputType", "UIKeyboardTypeTwitter", "UIKeyboardTypeTwitter" },
    { "inputType", "whatever", "default" },
    { "align", "center", "center" },
    { "align", "middle", "left" },
    { "placeholder", "Name", "Name" },
    { "placeholder", nil, nil },
    { "clearButtonMode", "UITextClearButtonModeAlways", "UITextClearButtonModeAlways" },
    { "clearButtonMode", "sometimes", "UITextClearButtonModeNever" },
    { "autocorrectionType", "UITextAutocorrectionTypeNo", "UITextAutocorrectionTypeNo" },
    { "spellCheckingType", "UITextSpellCheckingTypeYes", "UITextSpellCheckingTypeYes" },
    { "isSecure", true, true },
    { "hasBackground", false, false },
    { "isVisible", false, false },
    { "isVisible", true, true },
    { "alpha", 0.5, 0.5 },
    { "text", 12345, "12345" },
    { "text", {}, "12345" },
    { "inputType", "no-emoji", "no-emoji" },
    { "inputType", "number", "no-emoji" },
    { "inputType", "default", "no-emoji" },
}
for _, case in ipairs(cases) do
    local key, value, expected = case[1], case[2], case[3]
    f[key] = value
    local got = f[key]
    print(key, type(value) == "table" and "a table" or tostring(value), "->", tostring(got), got == expected and "ok" or "WRONG")
end

-- Font sizes are in content units while isFontSizeScaled is true.
f.size = 24
print("size", f.size, type(f.font))
f.size = 0.5 -- below 1: the standard size
print("size after 0.5", f.size)

f.text = "0123456789"
for _, range in ipairs({ { 5, 2 }, { 20, 30 }, { -3, 4 } }) do
    f:setSelection(range[1], range[2])
    print("setSelection", range[1], range[2], "->", f:getSelection())
end
local aRect = display.newRect(0, 0, 10, 10)
print("getSelection on a rect", select("#", f.getSelection(aRect)))
f.setTextColor(aRect, 1, 0, 0) -- does nothing

local box = native.newTextBox(160, 300, 200, 100)
print("box", box.isEditable, box.text, box.placeholder)
box.placeholder = "Notes"
print("box text with a placeholder", "[" .. box.text .. "]", box.placeholder)
print("a field method on a box", select("#", f.getSelection(box)))
native.requestExit()
