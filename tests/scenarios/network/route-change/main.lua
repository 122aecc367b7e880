-- Route changes reach every watched host once per batch of notifications;
-- a host that heard a change gets no extra first report at five seconds.
local start = system.getTimer()
local function at()
	return string.format("%.1f", (system.getTimer() - start) / 1000)
end

for _, host in ipairs({ "127.0.0.1", "localhost" }) do
	network.setStatusListener(host, function(e)
		print(at() .. " " .. e.name .. " address=" .. e.address .. " isReachable=" .. tostring(e.isReachable))
	end)
end

timer.performWithDelay(5500, function()
	print("done")
	native.requestExit()
end)
