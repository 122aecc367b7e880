-- One alert at a time, up to five buttons, answered by a press (the input
-- script's "alert N") or by cancelAlert on a later frame; the game keeps
-- running behind an open alert.
display.newRect(160, 240, 320, 480):setFillColor(0.2, 0.4, 0.6)
local frames = 0
Runtime:addEventListener("enterFrame", function()
    frames = frames + 1
end)

local first = native.showAlert("Choose", "Six labels give five buttons.",
    { "One", "Two", "Three", "Four", "Five", "Six" }, function(event)
        print("first", event.name, event.action, event.index, "frames", frames)
    end)
print("first", type(first))

-- Refused while the first is open: nothing shown, its listener never runs.
local refused = native.showAlert("Second", "never shown", { "OK" }, function()
    print("the refused alert's listener ran")
end)
print("refused", type(refused))
native.cancelAlert(refused, 1) -- nothing to cancel

print("bad title", native.showAlert({}, "m"))

local step = 0
Runtime:addEventListener("enterFrame", function()
    step = step + 1
    if step == 6 then
        -- A number as argument 4 is reported; the alert still opens.
        local third = native.showAlert("Third", "no listener", { "A", "B" }, 5)
        print("third", type(third))
    elseif step == 8 then
        local fourth = native.showAlert("Fourth", "cancelled twice", { "A", "B" }, {
            completion = function(self, event)
                print("fourth", event.action, event.index, "frames", frames)
            end,
        })
        native.cancelAlert(fourth, 1)
        native.cancelAlert(fourth, 1)
        print("cancelled at frames", frames)
    end
end)
