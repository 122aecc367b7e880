local util = require("shapes.util")
print("area", util.area(6, 7))
print("same module", require("shapes.util") == util)
print("source", debug.getinfo(1, "S").source)

local ok, message = pcall(require, "missing")
print("missing", ok, message:find("resource (missing.lu) does not exist in archive", 1, true) ~= nil)

print(pcall(function() error("raised here") end))
print(pcall(util.fail))
