-- Prints every function of the Lua libraries a game can reach, one
-- "library.name" (or "Runtime:name") a line, for the API reference check.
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
table.sort(names)
local seen = {}
for _, name in ipairs(names) do
	if not seen[name] then
		seen[name] = true
		print(name)
	end
end
