-- The host answers as what it is, and the game folder is on the module path.
print(system.getInfo("platform"), system.getInfo("platformName"), system.getInfo("environment"))
print(type(system.getInfo("architectureInfo")), system.getInfo("bundleID"), system.getInfo("noSuchKey"))
local id = system.getInfo("deviceID")
print(id == nil or (#id == 32 and id:match("^[0-9a-f]+$") ~= nil))
print(require("lib.helper").greeting)
