-- The game ends itself on its third frame: frame 2's screenshot is taken,
-- frame 5's and frame 99's (beyond --frames too) never can be.
local frame = 0
Runtime:addEventListener("enterFrame", function()
    frame = frame + 1
    print("frame", frame)
    if frame == 3 then
        native.requestExit()
    end
end)
