-- Downloads into files: replacing a file, large bodies, and every end but
-- success leaving the old file alone with no temporary file behind.
local port = io.open("port"):read("*a")
local base = "http://127.0.0.1:" .. port
local lfs = require("lfs")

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

local docs = system.pathForFile("", system.DocumentsDirectory)
local function readFile(name)
	local f = io.open(system.pathForFile(name, system.DocumentsDirectory), "rb")
	if not f then
		return nil
	end
	local s = f:read("*a")
	f:close()
	return s
end
local function writeFile(name, s)
	local f = io.open(system.pathForFile(name, system.DocumentsDirectory), "wb")
	f:write(s)
	f:close()
end
local function leftovers()
	local n = 0
	for entry in lfs.dir(docs) do
		if string.find(entry, "^download") or string.find(entry, "^%.korvel%-part%-") then
			n = n + 1
		end
	end
	return n
end

steps[#steps + 1] = function()
	writeFile("target.txt", "old content")
	network.download(base .. "/text?body=new", "GET", function(e)
		print("replace: status=" .. e.status .. " type=" .. e.responseType .. " isError=" .. tostring(e.isError))
		print("  filename=" .. e.response.filename .. " dir=" .. tostring(e.response.baseDirectory == system.DocumentsDirectory)
			.. " fullPath=" .. tostring(e.response.fullPath == system.pathForFile("target.txt", system.DocumentsDirectory)))
		print("  content=" .. readFile("target.txt") .. " leftovers=" .. leftovers())
		-- The replacement keeps the mode io.open gave the old file.
		print("  permissions=" .. lfs.attributes(system.pathForFile("target.txt", system.DocumentsDirectory), "permissions"))
		nextStep()
	end, "target.txt", system.DocumentsDirectory)
end

-- The rename over the target fails (a folder stands there): a failure with
-- the system's words, the folder kept, no temporary file left.
steps[#steps + 1] = function()
	lfs.mkdir(system.pathForFile("taken", system.DocumentsDirectory))
	network.download(base .. "/text?body=new", "GET", function(e)
		print("rename fails: isError=" .. tostring(e.isError) .. " response=" .. tostring(e.response))
		print("  still a folder=" .. tostring(lfs.attributes(system.pathForFile("taken", system.DocumentsDirectory), "mode") == "directory")
			.. " leftovers=" .. leftovers())
		lfs.rmdir(system.pathForFile("taken", system.DocumentsDirectory))
		nextStep()
	end, "taken")
end

local function keepsOld(label, url, params)
	return function()
		writeFile("keep.txt", "precious")
		local id
		id = network.download(url, "GET", function(e)
			if e.phase == "began" and params and params.cancelInBegan then
				print(label .. ": cancel=" .. tostring(network.cancel(id)))
				timer.performWithDelay(100, function()
					print("  content=" .. readFile("keep.txt") .. " leftovers=" .. leftovers())
					nextStep()
				end)
				return
			end
			if e.phase ~= "ended" then
				return
			end
			print(label .. ": isError=" .. tostring(e.isError) .. " status=" .. e.status .. " type=" .. e.responseType)
			if e.isError then
				print("  response=" .. e.response)
			else
				print("  response=" .. tostring(e.response))
			end
			print("  content=" .. readFile("keep.txt") .. " leftovers=" .. leftovers())
			nextStep()
		end, params or {}, "keep.txt")
	end
end

steps[#steps + 1] = keepsOld("404", base .. "/404")
steps[#steps + 1] = keepsOld("reset", base .. "/reset")
steps[#steps + 1] = keepsOld("timeout", base .. "/silent?headers=1", { timeout = 1 })
steps[#steps + 1] = keepsOld("cancel", base .. "/silent?headers=1", { progress = true, cancelInBegan = true })

steps[#steps + 1] = function()
	network.download(base .. "/text?body=res", "GET", function(e)
		print("resource dir: status=" .. e.status .. " content=" .. readFile("res.txt"))
		nextStep()
	end, "res.txt", system.ResourceDirectory)
end

steps[#steps + 1] = function()
	writeFile("empty.txt", "not empty")
	network.download(base .. "/empty", "GET", function(e)
		print("empty: status=" .. e.status .. " content=[" .. readFile("empty.txt") .. "]")
		os.remove(system.pathForFile("empty.txt", system.DocumentsDirectory))
		network.download(base .. "/empty", "GET", function(e2)
			print("empty new: content=[" .. tostring(readFile("empty.txt")) .. "]")
			nextStep()
		end, "empty.txt")
	end, "empty.txt")
end

steps[#steps + 1] = function()
	local size = 64 * 1024 * 1024
	network.download(base .. "/large?size=" .. size, "GET", function(e)
		local attr = lfs.attributes(system.pathForFile("large.bin", system.DocumentsDirectory))
		print("large: status=" .. e.status .. " size=" .. tostring(attr and attr.size == size)
			.. " transferred=" .. tostring(e.bytesTransferred == size))
		os.remove(system.pathForFile("large.bin", system.DocumentsDirectory))
		nextStep()
	end, "large.bin")
end

-- Refused targets: the resource directory and names that climb out.
steps[#steps + 1] = function()
	print("resource target results: " .. select("#", network.request(base .. "/text", "GET", function() end,
		{ response = { filename = "main.lua", baseDirectory = system.ResourceDirectory } })))
	print("escape target results: " .. select("#", network.request(base .. "/text", "GET", function() end,
		{ response = { filename = "../../x.txt" } })))
	nextStep()
end

nextStep()
