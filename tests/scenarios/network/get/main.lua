-- Requests and their "networkRequest" events against the local test server.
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

local function sortedKeys(t)
	local keys = {}
	for k in pairs(t) do
		keys[#keys + 1] = k
	end
	table.sort(keys)
	return keys
end

local function show(e, label)
	local parts = {}
	for _, k in ipairs({ "phase", "isError", "status", "responseType", "bytesTransferred", "bytesEstimated" }) do
		parts[#parts + 1] = k .. "=" .. tostring(e[k])
	end
	print(label .. ": " .. table.concat(parts, " "))
end

-- GET: one "ended" event with the body, headers and counts.
steps[#steps + 1] = function()
	local url = base .. "/text"
	local id
	id = network.request(url, "GET", function(e)
		show(e, "get")
		print("  response=" .. tostring(e.response) .. " url-as-given=" .. tostring(e.url == url)
			.. " id-equal=" .. tostring(e.requestId == id) .. " name=" .. e.name)
		print("  content-type=" .. tostring(e.responseHeaders["Content-Type"])
			.. " twice=" .. tostring(e.responseHeaders["X-Twice"]))
		local statusLine = false
		for k, v in pairs(e.responseHeaders) do
			if string.find(k, "^HTTP/") or string.find(v, "^HTTP/") then
				statusLine = true
			end
		end
		print("  status-line-among-headers=" .. tostring(statusLine))
		nextStep()
	end)
	print("request returned " .. type(id))
end

-- Download progress: began, progress, ended.
steps[#steps + 1] = function()
	network.request(base .. "/text", "GET", function(e)
		show(e, "progress")
		if e.phase == "began" then
			print("  began headers=" .. type(e.responseHeaders))
		end
		if e.phase == "ended" then
			nextStep()
		end
	end, { progress = "download" })
end

-- A 404 is a response like any other.
steps[#steps + 1] = function()
	network.request(base .. "/404", "GET", function(e)
		show(e, "404")
		print("  response=" .. e.response)
		nextStep()
	end)
end

-- Redirects: followed (url unchanged, no Location) or delivered as they are.
steps[#steps + 1] = function()
	local url = base .. "/redirect"
	network.request(url, "GET", function(e)
		show(e, "redirect followed")
		print("  url-as-given=" .. tostring(e.url == url) .. " location=" .. tostring(e.responseHeaders.Location)
			.. " response=" .. tostring(e.response))
		network.request(url, "GET", function(e2)
			show(e2, "redirect kept")
			print("  location=" .. tostring(e2.responseHeaders.Location))
			nextStep()
		end, { handleRedirects = false })
	end)
end

-- Binary bodies arrive byte for byte; empty bodies as "".
steps[#steps + 1] = function()
	network.request(base .. "/bytes", "GET", function(e)
		show(e, "bytes")
		local ok = #e.response == 256
		for i = 1, #e.response do
			ok = ok and string.byte(e.response, i) == i - 1
		end
		print("  exact=" .. tostring(ok))
		network.request(base .. "/empty", "GET", function(e2)
			show(e2, "empty")
			print("  response=[" .. tostring(e2.response) .. "]")
			nextStep()
		end)
	end)
end

-- Bodies past 8 MiB in memory, announced or not, arrive whole; a text one
-- stays text and one that is not UTF-8 arrives as bytes.
local function pattern(ascii, size)
	local first, last = 0, 255
	if ascii then
		first, last = 32, 126
	end
	local chars = {}
	for c = first, last do
		chars[#chars + 1] = string.char(c)
	end
	local unit = table.concat(chars)
	return string.rep(unit, math.ceil(size / #unit)):sub(1, size)
end
steps[#steps + 1] = function()
	local size = 9 * 1024 * 1024 + 5
	local cases = {
		{ "/large?size=" .. size, false },
		{ "/large?unannounced=1&ascii=1&type=text/plain&size=" .. size, true },
		{ "/large?unannounced=1&type=text/plain&size=" .. size, false },
	}
	local i = 0
	local function nextCase()
		i = i + 1
		local c = cases[i]
		if not c then
			return nextStep()
		end
		network.request(base .. c[1], "GET", function(e)
			print("large " .. i .. ": status=" .. e.status .. " type=" .. e.responseType
				.. " transferred=" .. tostring(e.bytesTransferred == size)
				.. " exact=" .. tostring(e.response == pattern(c[2], size)))
			nextCase()
		end)
	end
	nextCase()
end

-- Debug values and the charset found in the content.
steps[#steps + 1] = function()
	network.request(base .. "/text", "GET", function(e)
		for _, k in ipairs(sortedKeys(e.debug)) do
			print("debug " .. k .. "=" .. e.debug[k])
		end
		network.request(base .. "/latin1", "GET", function(e2)
			print("latin1 response=" .. e2.response .. " charset=" .. e2.debug.charset
				.. " source=" .. e2.debug.charsetSource)
			nextStep()
		end, { debug = true })
	end, { debug = true })
end

-- A table listener with a networkRequest method.
steps[#steps + 1] = function()
	local listener = {}
	function listener:networkRequest(e)
		print("table listener " .. e.phase .. " " .. tostring(self == listener))
		nextStep()
	end
	network.request(base .. "/text", "GET", listener)
end

print("library " .. network.name .. " " .. tostring(network.canDetectNetworkStatusChanges)
	.. " " .. tostring(network.somethingElse) .. " same=" .. tostring(require("network") == network))
nextStep()
