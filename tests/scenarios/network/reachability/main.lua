-- Reachability listeners: the first report comes five seconds (runtime
-- clock) after the monitor was made, when no change came first.
local start = system.getTimer()
local function at()
	return string.format("%.1f", (system.getTimer() - start) / 1000)
end

network.setStatusListener("127.0.0.1", function(e)
	print(at() .. " first listener (never)")
end)
timer.performWithDelay(1500, function()
	network.setStatusListener("127.0.0.1", function(e)
		print(at() .. " " .. e.name .. " address=" .. e.address .. " isReachable=" .. tostring(e.isReachable)
			.. " wifi=" .. type(e.isReachableViaWiFi) .. " cellular=" .. tostring(e.isReachableViaCellular)
			.. " required=" .. tostring(e.isConnectionRequired))
	end)
end)

network.setStatusListener("::1", function(e)
	print(at() .. " ipv6 address=" .. e.address .. " isReachable=" .. tostring(e.isReachable))
	-- A listener may drop its own host.
	network.setStatusListener("::1", nil)
end)

network.setStatusListener("gone.invalid", function(e)
	print(at() .. " dropped host (never)")
end)
timer.performWithDelay(2000, function()
	network.setStatusListener("gone.invalid", nil)
end)

timer.performWithDelay(3000, function()
	network.setStatusListener("localhost", function(e)
		print(at() .. " address=" .. e.address)
	end)
end)

local status = network.getConnectionStatus()
print("status " .. type(status.isConnected) .. " " .. type(status.isMobile))

timer.performWithDelay(10000, function()
	print("done")
	native.requestExit()
end)
