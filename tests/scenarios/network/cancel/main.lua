-- network.cancel: true for any request id, and no event follows.
local port = io.open("port"):read("*a")
local base = "http://127.0.0.1:" .. port

local steps, current = {}, 0
local function nextStep()
	current = current + 1
	if steps[current] then
		steps[current]()
	else
		print("done")
		native.requestExit()
	end
end

-- Gives stray events a few requests' worth of time: a later request to the
-- same server that ends proves the earlier one had its chance. It starts
-- only once the event under test has come, so that what is printed never
-- depends on which of two transfers the machine finishes first.
local function settle(after)
	network.request(base .. "/text", "GET", function()
		network.request(base .. "/slow?pieces=2&delay=0.2", "GET", function()
			after()
		end)
	end)
end

local stray = 0
local function listener(e)
	stray = stray + 1
	print("unexpected event " .. e.phase)
end

steps[#steps + 1] = function()
	local id = network.request(base .. "/slow?pieces=2&delay=0.2", "GET", listener)
	print("straight after: " .. tostring(network.cancel(id)) .. " twice: " .. tostring(network.cancel(id)))
	settle(nextStep)
end

steps[#steps + 1] = function()
	local id
	id = network.request(base .. "/text", "GET", function(e)
		print("ended, then cancel: " .. tostring(network.cancel(id)))
		nextStep()
	end)
end

steps[#steps + 1] = function()
	local id
	local seen = {}
	id = network.request(base .. "/slow?pieces=3&delay=0.2", "GET", function(e)
		seen[#seen + 1] = e.phase
		if e.phase == "progress" then
			print("cancel in progress: " .. tostring(network.cancel(id)))
			settle(function()
				print("  phases=" .. table.concat(seen, ","))
				nextStep()
			end)
		end
	end, { progress = "download" })
end

steps[#steps + 1] = function()
	local id
	local phases = {}
	id = network.request(base .. "/text", "GET", function(e)
		phases[#phases + 1] = e.phase
		if e.phase == "began" then
			print("cancel in began: " .. tostring(network.cancel(id)))
			settle(function()
				print("  phases=" .. table.concat(phases, ","))
				nextStep()
			end)
		end
	end, { progress = "download" })
end

steps[#steps + 1] = function()
	local path = system.pathForFile("up.txt", system.DocumentsDirectory)
	local f = io.open(path, "wb")
	f:write("upload")
	f:close()
	local phases = {}
	local id
	id = network.upload(base .. "/echo", "POST", function(e)
		phases[#phases + 1] = e.phase
		if e.phase == "began" then
			-- The id is not returned yet: the event carries it.
			print("upload cancel in began: " .. tostring(network.cancel(e.requestId)) .. " id-before-return=" .. tostring(id))
		end
	end, { progress = true }, "up.txt", system.DocumentsDirectory, "text/plain")
	print("upload returned " .. type(id))
	settle(function()
		print("  phases=" .. table.concat(phases, ","))
		nextStep()
	end)
end

steps[#steps + 1] = function()
	print("stray events: " .. stray)
	-- Transfers in flight at exit end silently.
	network.request(base .. "/slow?pieces=5&delay=0.5", "GET", listener)
	network.download(base .. "/silent?headers=1", "GET", listener, "exit.txt")
	nextStep()
end

nextStep()
