-- What goes out: methods, header values, bodies and their lengths, uploads.
local json = require("json")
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

local function echo(label, method, params, check)
	network.request(base .. "/echo", method, function(e)
		if e.isError then
			print(label .. ": failed " .. tostring(e.response))
			return nextStep()
		end
		local sent = json.decode(e.response)
		check(sent)
		nextStep()
	end, params)
end

steps[#steps + 1] = function()
	echo("post", "post", { headers = { ["X-Int"] = 3, ["X-Float"] = 2.5, ["X-Bool"] = true,
		["X-Big"] = 2 ^ 40, ["content-length"] = "999", ["Content-Type"] = "text/plain" }, body = "abc" },
		function(s)
			print("method=" .. s.method .. " int=" .. s.headers["x-int"] .. " float=" .. s.headers["x-float"]
				.. " bool=" .. s.headers["x-bool"] .. " big=" .. s.headers["x-big"])
			print("content-length=" .. s.headers["content-length"] .. " body=" .. s.body
				.. " type=" .. s.headers["content-type"])
		end)
end

steps[#steps + 1] = function()
	echo("json", "POST", { headers = { ["Content-Type"] = "application/json" }, body = '{"a":"\195\169"}' },
		function(s)
			print("json type=" .. s.headers["content-type"] .. " length=" .. s.headers["content-length"]
				.. " bytes=" .. s.length)
		end)
end

steps[#steps + 1] = function()
	echo("latin1", "PUT", { headers = { ["Content-Type"] = "text/plain; charset=ISO-8859-1" }, body = "caf\195\169" },
		function(s)
			print("latin1 method=" .. s.method .. " type=" .. s.headers["content-type"] .. " bytes=" .. s.length)
		end)
end

steps[#steps + 1] = function()
	echo("get", "GET", { headers = { ["Content-Type"] = "text/plain" }, body = "dropped" }, function(s)
		print("get body=[" .. s.body .. "] content-length=" .. tostring(s.headers["content-length"]))
	end)
end

steps[#steps + 1] = function()
	echo("binary", "POST", { headers = { ["Content-Type"] = "application/octet-stream" },
		bodyType = "binary", body = "\0\1\2\255" }, function(s)
		print("binary bytes=" .. s.length .. " sha1=" .. s.sha1)
	end)
end

-- A string body without headers sends no Content-Type of curl's own.
steps[#steps + 1] = function()
	network.request(base .. "/echo", "POST", function(e)
		local s = json.decode(e.response)
		print("no-header-body type=" .. tostring(s.headers["content-type"]) .. " body=" .. s.body)
		nextStep()
	end, { body = "plain", headers = {} })
end

-- Upload of a file with a content type and progress: "began" before upload returns.
steps[#steps + 1] = function()
	local path = system.pathForFile("save.txt", system.DocumentsDirectory)
	local f = io.open(path, "wb")
	f:write(string.rep("0123456789", 100))
	f:close()
	local returned = false
	local id = network.upload(base .. "/echo", "POST", function(e)
		if e.phase == "began" then
			print("upload began returned=" .. tostring(returned) .. " status=" .. e.status
				.. " estimated=" .. e.bytesEstimated .. " transferred=" .. e.bytesTransferred)
		elseif e.phase == "ended" then
			local s = json.decode(e.response)
			print("upload ended method=" .. s.method .. " type=" .. s.headers["content-type"]
				.. " bytes=" .. s.length .. " sha1=" .. s.sha1)
			nextStep()
		end
	end, { progress = true }, "save.txt", system.DocumentsDirectory, "text/plain")
	returned = true
	print("upload returned " .. type(id))
end

-- The same upload without a content type is refused.
steps[#steps + 1] = function()
	local id = network.upload(base .. "/echo", "POST", function() end, "save.txt", system.DocumentsDirectory)
	print("upload without type returned " .. tostring(id))
	nextStep()
end

-- A nonstandard method warns once.
steps[#steps + 1] = function()
	network.request(base .. "/echo", "purge", function(e)
		network.request(base .. "/echo", "PURGE", function(e2)
			print("purge method=" .. json.decode(e2.response).method)
			nextStep()
		end)
	end)
end

nextStep()
