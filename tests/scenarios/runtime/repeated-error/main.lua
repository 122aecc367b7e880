-- An error raised in every frame is logged in full once, then summarised at
-- most once a second; a different error is logged in full at once.
local frames = 0
Runtime:addEventListener("enterFrame", function()
  frames = frames + 1
  if frames == 40 then
    error("a different one")
  end
  error("every frame")
end)
