-- A capture texture filled mid-frame: what is drawn before the event object
-- (red with a green left column and a yellow top row) is copied, the blue
-- square drawn after it is not.
display.setDefault("background", 0, 0, 0)
display.setDefault("magTextureFilter", "nearest")
local t = graphics.newTexture({ type = "capture", width = 100, height = 50 })
print("texture", t.type, t.filename, t.width, t.height, t.pixelWidth, t.pixelHeight)

local red = display.newRect(160, 240, 100, 50)
red:setFillColor(1, 0, 0)
local left = display.newRect(110.5, 240, 1, 50)
left:setFillColor(0, 1, 0)
local top = display.newRect(160, 215.5, 100, 1)
top:setFillColor(1, 1, 0)
local event = t:newCaptureEvent(160, 240)
print("event", event.x, event.y)
local blue = display.newRect(160, 240, 20, 20)
blue:setFillColor(0, 0, 1)

-- The texture shown above it.
local shown = display.newImageRect(t.filename, t.baseDir, 100, 50)
shown.x, shown.y = 160, 100

print(pcall(t.newCaptureEvent, t, "x", 1))
-- Released by the factory and shown by nothing: the texture goes, the event
-- object stays and captures nothing, without an error.
local n = 0
Runtime:addEventListener("enterFrame", function()
	n = n + 1
	if n == 3 then
		graphics.releaseTextures("capture")
		shown:removeSelf()
	elseif n == 5 then
		print("released", t.filename, event.x, event.parent ~= nil)
	end
end)
