-- Typing into a text field and a text box from an input script: focus,
-- committed text, editing keys, the no-emoji filter and "userInput" events
-- (editing events 0.05 s after the change, on the fixed clock).
display.newRect(160, 240, 320, 480):setFillColor(0.85, 0.9, 0.95)
local step = 0
local function describe(name)
    return function(event)
        local parts = { name, "frame " .. step }
        for _, key in ipairs({ "phase", "startPosition", "numDeleted", "newCharacters", "oldText", "text" }) do
            if event[key] ~= nil then
                parts[#parts + 1] = key .. "=[" .. tostring(event[key]):gsub("\n", "\\n") .. "]"
            end
        end
        print(table.concat(parts, " "))
    end
end

local field = native.newTextField(160, 60, 240, 36)
field.inputType = "no-emoji"
field:addEventListener("userInput", describe("field"))
local box = native.newTextBox(160, 200, 240, 120)
box:addEventListener("userInput", describe("box"))
Runtime:addEventListener("key", function(event)
    print("Runtime key", event.keyName, event.phase)
end)
Runtime:addEventListener("character", function(event)
    print("Runtime character", event.character)
end)

Runtime:addEventListener("enterFrame", function()
    step = step + 1
    if step == 2 then
        native.setKeyboardFocus(field)
    elseif step == 14 then
        native.setKeyboardFocus(nil)
        print("field text", field.text)
        print("box editable", box.isEditable)
    elseif step == 17 then
        box.isEditable = true
        native.setKeyboardFocus(box)
    elseif step == 28 then
        native.setKeyboardFocus(nil)
        print("box text", (box.text:gsub("\n", "\\n")))
    end
end)
