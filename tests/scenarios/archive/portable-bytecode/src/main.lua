-- Compiled to the portable 4-byte form: runs alike from files and from the
-- archive. Chunks from a 64-bit luac (8-byte form), given as text to
-- loadstring or found as a module on package.path, are refused with the
-- converter's message; what string.dump writes loads again.
local util = require("util")
print("module", util.twice(21))

local function read(name)
    local f = assert(io.open(system.pathForFile(name, system.ResourceDirectory), "rb"))
    local bytes = f:read("*a")
    f:close()
    return bytes
end

local native = read("native8.luac")
print("8-byte loadstring", loadstring(native))
print("8-byte named", loadstring(native, "=native8"))
local ok, message = pcall(require, "native8")
print("8-byte module", ok, message:match("[^/]+: bad header in precompiled chunk$"))

local dumped = string.dump(function(a) return a + 1 end)
print("dump", dumped:byte(9), loadstring(dumped)(41))
print("truncated", loadstring(dumped:sub(1, 20), "=cut"))
print("source", loadstring("return ...", "=text")("still text"))
