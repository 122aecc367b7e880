-- Captures of objects, areas and the screen; sampled pixels; saved files.
display.setDefault("background", 0, 0, 0.5)

local red = display.newRect(60, 60, 40, 30)
red:setFillColor(1, 0, 0)

-- display.colorSample answers before it returns.
display.colorSample(60, 60, function(event)
	print("sample", event.name, event.x, event.y, event.r, event.g, event.b, event.a)
end)
local listener = {}
function listener:colorSample(event)
	print("table sample", event.r, event.g, event.b, event.a)
end
display.colorSample(5, 5, listener)
print("after sample")

-- The rectangle's own pixels, in an image object of its size, moved aside.
local shot = display.capture(red)
print("capture", shot._class == nil, shot.width, shot.height, shot.xScale, shot.yScale)
shot.x, shot.y = 150, 60
display.colorSample(150, 60, function(event)
	print("captured pixel", event.r, event.g, event.b, event.a)
end)

-- An area of the screen (blue above and left of the red): swapped corners are
-- put in order.
local area = display.captureBounds({ xMin = 70, yMin = 60, xMax = 30, yMax = 35 })
print("bounds", area.width, area.height, area.x, area.y)
area.x, area.y = 60, 150

-- Nothing to capture: logged errors and nil.
local far = display.newRect(-500, -500, 10, 10)
print("off screen", display.capture(far))
print("empty bounds", display.captureBounds({ xMin = 10, yMin = 10, xMax = 10, yMax = 40 }))
print(pcall(display.captureBounds))
print(pcall(display.captureBounds, 5))
print(pcall(display.captureBounds, { xMin = 1, yMin = 2, xMax = 3 }))
print(pcall(display.colorSample, 1, 2, {}))
print("nil capture", display.capture(nil))

-- Saving: PNG keeps transparency, JPEG goes over white at the lowest quality.
local dot = display.newCircle(100, 100, 10)
dot:setFillColor(0, 1, 0)
display.save(dot, "SHOT.PNG")
display.save(dot, { filename = "shot.jpg", jpegQuality = 3 })
display.save(dot, "../escape.png")
display.save(dot, "no/such/folder.png")
dot:removeSelf()
local function exists(name, base)
	local path = system.pathForFile(name, base or system.DocumentsDirectory)
	local f = path and io.open(path, "rb")
	if f then
		local size = f:seek("end")
		f:close()
		return size > 0
	end
	return false
end
print("saved", exists("SHOT.PNG"), exists("shot.jpg"), exists("../escape.png"))

local png = display.newImage("SHOT.PNG", system.DocumentsDirectory)
print("png", png.width, png.height)
png.x, png.y = 150, 150
local jpg = display.newImage("shot.jpg", system.DocumentsDirectory)
jpg.x, jpg.y = 180, 180
display.colorSample(141, 141, function(event)
	print("png corner", event.r, event.g, event.b, event.a)
end)
display.colorSample(150, 150, function(event)
	print("png centre", event.r, event.g, event.b, event.a)
end)
display.colorSample(171, 171, function(event)
	print("jpg corner", math.floor(event.r * 255 + 0.5) >= 250, math.floor(event.g * 255 + 0.5) >= 250)
end)

-- The screen, and a copy in the pictures folder.
local screen = display.captureScreen(true)
print("screen", screen.width, screen.height)
screen:removeSelf()
local documents = system.pathForFile("", system.DocumentsDirectory)
local pictures = documents:gsub("Documents/?$", "Pictures")
local f = io.open(pictures .. "/captures-1.png", "rb")
print("pictures", f ~= nil)
if f then
	f:close()
end
