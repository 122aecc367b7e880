-- Motion, location and heading from the input player's stand-in sensors.
local frame = 0
Runtime:addEventListener("enterFrame", function() frame = frame + 1 end)
local function f(v) return string.format("%.3f", v) end

print("sources", system.hasEventSource("accelerometer"), system.hasEventSource("gyroscope"),
	system.hasEventSource("location"), system.hasEventSource("heading"),
	system.hasEventSource("orientation"))

Runtime:addEventListener("accelerometer", function(e)
	print("accelerometer", frame, f(e.xGravity), f(e.yGravity), f(e.zGravity), f(e.xInstant),
		f(e.yInstant), f(e.zInstant), f(e.xRaw), f(e.yRaw), f(e.zRaw), e.isShake, f(e.deltaTime),
		e.device)
end)

local gyroscopeEvents = 0
local function onGyroscope(e)
	gyroscopeEvents = gyroscopeEvents + 1
	if gyroscopeEvents <= 2 then
		print("gyroscope", frame, e.xRotation, e.yRotation, e.zRotation, f(e.deltaTime))
	end
end

local function onLocation(e)
	if e.errorCode then
		print("location error", frame, e.errorCode, e.errorMessage, e.latitude)
	else
		print("location", frame, e.latitude, e.longitude, e.altitude, e.accuracy, e.speed,
			e.direction, e.time)
	end
end
Runtime:addEventListener("location", onLocation)
Runtime:addEventListener("heading", function(e)
	print("heading", frame, e.geographic, e.magnetic)
end)

Runtime:addEventListener("enterFrame", function()
	if frame == 20 then
		system.setGyroscopeInterval(10)
		Runtime:addEventListener("gyroscope", onGyroscope)
	elseif frame == 80 then
		print("gyroscope events in one second", gyroscopeEvents)
		Runtime:removeEventListener("gyroscope", onGyroscope)
	end
end)
