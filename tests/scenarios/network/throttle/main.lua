-- Progress events of a slow body: the first one passes, later ones come at
-- most once a second (the throttle's monotonic clock), "ended" always.
local socket = require("socket")
local port = io.open("port"):read("*a")
local phases, times = {}, {}
network.request("http://127.0.0.1:" .. port .. "/slow?pieces=10&delay=0.3", "GET", function(e)
	phases[#phases + 1] = e.phase
	if e.phase == "progress" then
		times[#times + 1] = socket.gettime()
	end
	if e.phase == "ended" then
		local spaced = true
		for i = 2, #times do
			spaced = spaced and times[i] - times[i - 1] >= 0.9
		end
		print("first=" .. phases[1] .. " second=" .. phases[2] .. " last=" .. phases[#phases]
			.. " status=" .. e.status .. " bytes=" .. e.bytesTransferred)
		print("some progress dropped: " .. tostring(#times < 10) .. ", the rest a second apart: " .. tostring(spaced))
		native.requestExit()
	end
end, { progress = "download" })
