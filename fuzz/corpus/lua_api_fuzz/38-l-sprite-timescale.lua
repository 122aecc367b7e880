--lua
local sheet = graphics.newImageSheet("pixels4x4.png", {width=2,height=2,numFrames=4})
local s = display.newSprite(sheet or display.newGroup(), {start=1,count=2,time=100})
if s and s.play then s:play() for _, v in ipairs({1e300, 0.05, math.huge, 1e-300, 1e300, 20}) do s.timeScale = v end s:pause() s.timeScale = 1e300 s.timeScale = 0.05 s:play() s:removeSelf() end
