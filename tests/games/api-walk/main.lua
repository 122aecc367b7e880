-- Prints every function of the Lua libraries a game can reach, one
-- "library.name" (or "Runtime:name") a line, then every method of each kind
-- of display object, "kind:name", for the API reference check.
local libraries = { "display", "graphics", "native", "media", "network", "system", "timer",
	"transition", "easing", "audio", "al", "physics", "crypto", "json", "sqlite3", "store",
	"composer", "widget" }
local names = {}
for _, name in ipairs(libraries) do
	local ok, library = pcall(require, name)
	if not ok or type(library) ~= "table" then
		library = _G[name]
	end
	if type(library) ~= "table" then
		print("missing library " .. name)
	else
		for key, value in pairs(library) do
			if type(value) == "function" and type(key) == "string" then
				names[#names + 1] = name .. "." .. key
			end
		end
	end
end
for key, value in pairs(Runtime) do
	if type(value) == "function" and type(key) == "string" then
		names[#names + 1] = "Runtime:" .. key
	end
end
-- Runtime's methods live in its class chain too (followed with a visited set).
local visited = { [Runtime] = true }
local meta = getmetatable(Runtime)
local class = meta and meta.__index
while type(class) == "table" and not visited[class] do
	visited[class] = true
	for key, value in pairs(class) do
		if type(value) == "function" and type(key) == "string" and key:sub(1, 2) ~= "__" then
			names[#names + 1] = "Runtime:" .. key
		end
	end
	meta = getmetatable(class)
	class = meta and meta.__index
end

-- The methods of each kind of display object. An object answers its keys
-- through the property tables of its kind and the kinds it derives from
-- (object, shape, text...); the engine's testing hook in the Lua registry
-- lists them, base kind first. Each level is named after the first kind in
-- this list whose own level it is. Methods of the object's Lua class
-- (addEventListener...) count as the base kind's.
local proxyKeys = debug.getregistry()["korvel.proxyKeys"]
if type(proxyKeys) ~= "function" then
	print("missing hook korvel.proxyKeys")
else
	local sheet = graphics.newImageSheet("sheet.png", { width = 4, height = 4, numFrames = 4 })
	physics.start()
	local kinds = {
		{ "group", function() return display.newGroup() end },
		{ "stage", function() return display.getCurrentStage() end },
		{ "shape", function() return display.newRect(0, 0, 10, 10) end },
		{ "line", function() return display.newLine(0, 0, 10, 10) end },
		{ "text", function() return display.newText("a", 0, 0, native.systemFont, 12) end },
		{ "embossedText", function() return display.newEmbossedText("a", 0, 0, native.systemFont, 12) end },
		{ "sprite", function() return display.newSprite(sheet, { name = "s", start = 1, count = 4 }) end },
		{ "snapshot", function() return display.newSnapshot(10, 10) end },
		{ "emitter", function() return display.newEmitter({ maxParticles = 1, particleLifespan = 1, textureFileName = "sheet.png" }) end },
		{ "particleSystem", function() return physics.newParticleSystem({ filename = "sheet.png" }) end },
	}
	local levelNames = {}
	local function levelId(keys)
		return table.concat(keys, ",")
	end
	local function isMethod(object, key)
		local ok, value = pcall(function() return object[key] end)
		return ok and type(value) == "function"
	end
	for _, kind in ipairs(kinds) do
		local ok, object = pcall(kind[2])
		if not ok or type(object) ~= "table" then
			print("missing kind " .. kind[1])
		else
			local levels = proxyKeys(object)
			for depth, keys in ipairs(levels) do
				local id = levelId(keys)
				if depth == 1 then
					levelNames[id] = "object"
				elseif depth == #levels and not levelNames[id] then
					levelNames[id] = kind[1]
				end
				local levelName = levelNames[id] or kind[1]
				for _, key in ipairs(keys) do
					if key:sub(1, 1) ~= "_" and isMethod(object, key) then
						names[#names + 1] = levelName .. ":" .. key
					end
				end
			end
			local seenClass = {}
			local class = rawget(object, "_class")
			while type(class) == "table" and not seenClass[class] do
				seenClass[class] = true
				for key, value in pairs(class) do
					if type(value) == "function" and type(key) == "string" and key:sub(1, 1) ~= "_" then
						names[#names + 1] = "object:" .. key
					end
				end
				local meta = getmetatable(class)
				class = meta and meta.__index
			end
		end
	end
end

table.sort(names)
local seen = {}
for _, name in ipairs(names) do
	if not seen[name] then
		seen[name] = true
		print(name)
	end
end
