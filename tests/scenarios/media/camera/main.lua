-- A rect filled with the camera (the fake camera's four bars, turned by the
-- paint's quarter turn), then the front camera, mirrored, on a later frame.
display.setDefault("background", 0.2)
local cx, cy = display.contentCenterX, display.contentCenterY
local rect = display.newRect(cx, cy, 200, 200)
rect.fill = { type = "camera" }
print("camera", media.hasSource(media.Camera))

local function color(x, y)
	local text
	display.colorSample(x, y, function(e)
		text = string.format("%d,%d,%d", e.r * 255 + 0.5, e.g * 255 + 0.5, e.b * 255 + 0.5)
	end)
	return text
end

local function sample(label)
	local across, down = {}, {}
	for _, d in ipairs({ -75, -25, 25, 75 }) do
		across[#across + 1] = color(cx + d, cy - 75)
		down[#down + 1] = color(cx, cy + d)
	end
	print(label, "top row, left to right", table.concat(across, " "))
	print(label, "centre, top to bottom", table.concat(down, " "))
end

local function fields(e)
	local keys = {}
	for k in pairs(e) do
		keys[#keys + 1] = k
	end
	table.sort(keys)
	return table.concat(keys, ",")
end

-- The camera pickers: the shutter takes the picture; the record button
-- records until touched again or until preferredMaxDuration.
local function recordShort()
	media.captureVideo({ listener = function(e)
		print("short clip", fields(e), e.completed, e.url:match("^file://.*%.mkv$") ~= nil,
			e.fileSize > 0)
	end })
end

local function recordOneSecond()
	media.captureVideo({ preferredMaxDuration = 1, preferredQuality = "medium", listener = function(e)
		print("one second", fields(e), e.completed, e.url:match("^file://.*%.mkv$") ~= nil,
			e.duration, e.fileSize > 0)
		recordShort()
	end })
end

local function takePhoto()
	media.capturePhoto({ listener = function(e)
		print("photo", fields(e), e.completed, e.target.width, e.target.height)
		e.target:removeSelf()
		recordOneSecond()
	end })
end

local frame = 0
Runtime:addEventListener("enterFrame", function()
	frame = frame + 1
	if frame == 3 then
		sample("back")
		display.setDefault("cameraSource", "front")
	elseif frame == 5 then
		sample("front")
		display.setDefault("cameraSource", "front")
	elseif frame == 7 then
		sample("front again")
		display.setDefault("cameraSource", "back")
	elseif frame == 9 then
		sample("back again")
	elseif frame == 10 then
		takePhoto()
	end
end)
