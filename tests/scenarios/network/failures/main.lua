-- Failed requests: one "ended" event with isError, status -1 and the error
-- text; the log line comes first and keeps secrets out.
local port = io.open("port"):read("*a")
local tlsport = io.open("tlsport"):read("*a")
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

local function fails(label, url, params, showResponse)
	return function()
		local events = 0
		network.request(url, "GET", function(e)
			events = events + 1
			print(label .. ": phase=" .. e.phase .. " isError=" .. tostring(e.isError) .. " status=" .. e.status
				.. " type=" .. e.responseType .. " transferred=" .. e.bytesTransferred
				.. " estimated=" .. e.bytesEstimated .. " url-whole=" .. tostring(e.url == url))
			if showResponse then
				print("  response=" .. e.response)
			else
				print("  response-is-text=" .. tostring(type(e.response) == "string" and #e.response > 0))
			end
			if e.phase == "ended" then
				timer.performWithDelay(50, function()
					print("  events=" .. events)
					nextStep()
				end)
			end
		end, params)
	end
end

-- A port nothing listens on: the server's port was free once; port 1 is privileged and unused.
steps[#steps + 1] = fails("closed port", "http://user:secret@127.0.0.1:1/x?token=abc#frag", { progress = "download" })
steps[#steps + 1] = fails("reset", base .. "/reset", nil, false)
steps[#steps + 1] = fails("timeout", base .. "/silent?headers=1&for=5", { timeout = 1 }, true)
steps[#steps + 1] = fails("slow start", base .. "/silent?for=5", { timeout = 1 }, true)
steps[#steps + 1] = fails("self-signed", "https://127.0.0.1:" .. tlsport .. "/text", nil, false)
steps[#steps + 1] = fails("garbage headers", base .. "/garbage", nil, true)

-- A listener that raises: reported, and the runtime goes on.
steps[#steps + 1] = function()
	network.request(base .. "/text", "GET", function(e)
		timer.performWithDelay(50, nextStep)
		error("listener fails on purpose")
	end)
end

-- An unreadable upload body is a failure, never an empty body.
steps[#steps + 1] = function()
	network.request(base .. "/echo", "POST", function(e)
		print("unreadable body: isError=" .. tostring(e.isError) .. " response=" .. e.response)
		nextStep()
	end, { headers = { ["Content-Type"] = "text/plain" }, body = { filename = "missing.txt", baseDirectory = system.DocumentsDirectory } })
end

nextStep()
