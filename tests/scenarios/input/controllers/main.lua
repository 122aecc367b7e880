-- Game controllers as input devices: status, buttons, axes and the menu press.
local frame = 0
Runtime:addEventListener("enterFrame", function() frame = frame + 1 end)

local function describe(device)
	return string.format("%s player=%s name=%s driver=%s profile=%s connected=%s",
		device.descriptor, tostring(device.playerNumber), tostring(device.displayName),
		tostring(device.driver), tostring(device.MFiProfile), tostring(device.isConnected))
end

local first
Runtime:addEventListener("inputDeviceStatus", function(event)
	first = first or event.device
	print("status", frame, describe(event.device), event.connectionStateChanged, event.reconfigured,
		"same userdata", event.device == first)
end)
Runtime:addEventListener("key", function(event)
	print("key", frame, event.phase, event.keyName, event.nativeKeyCode, event.descriptor,
		event.device and event.device.descriptor)
end)
Runtime:addEventListener("axis", function(event)
	print("axis", frame, event.axis.type, event.axis.descriptor, event.axis.number, event.rawValue,
		event.normalizedValue, event.device.descriptor)
end)
Runtime:addEventListener("enterFrame", function()
	if frame == 9 or frame == 14 or frame == 22 then
		local list = system.getInputDevices()
		local names = {}
		for i, d in ipairs(list) do
			names[i] = d.descriptor .. (d == first and "*" or "")
		end
		print("devices", frame, #list, table.concat(names, " "))
	end
end)
print("inputDeviceStatus source", system.hasEventSource("inputDeviceStatus"))
