-- Paths resolve inside their directory whatever the name says.
local docs = system.pathForFile(nil, system.DocumentsDirectory)
local function inDocs(path)
	if type(path) ~= "string" then
		return tostring(path)
	end
	return path:sub(1, #docs) == docs and ("<docs>" .. path:sub(#docs + 1)) or path
end
print(type(system.DocumentsDirectory))
print(inDocs(system.pathForFile("save.txt", system.DocumentsDirectory)))
print(system.pathForFile("save.txt", system.DocumentsDirectory, true))
local f = io.open(system.pathForFile("save.txt", system.DocumentsDirectory), "w")
f:write("x")
f:close()
print(inDocs(system.pathForFile("save.txt", system.DocumentsDirectory, true)))
print(inDocs(system.pathForFile("a/../../save.txt", system.DocumentsDirectory)))
print(inDocs(system.pathForFile("/etc/passwd", system.DocumentsDirectory)))
print(select("#", system.pathForFile(string.rep("n", 128), system.DocumentsDirectory)))
print(select("#", system.pathForFile(string.rep("n", 127), system.DocumentsDirectory)))
print(system.pathForFile("main.lua", 7):match("[^/]+$"))
print(system.pathForFile("absent.lua"))
print(inDocs(system.pathForTable({ filename = "t.png", baseDir = system.DocumentsDirectory, type = "image" })))
print(select("#", system.pathForTable({ filename = "t.png" })))
local caches = system.pathForFile(nil, system.CachesDirectory)
local temp = system.pathForFile(nil, system.TemporaryDirectory)
print(caches ~= docs and temp ~= docs and caches ~= temp)
-- A zero byte would cut the name short and name another file: refused.
print(system.pathForFile("a\0b", system.DocumentsDirectory))
