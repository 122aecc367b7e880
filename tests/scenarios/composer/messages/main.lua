-- composer's messages word for word, and a scene built from a scene file.
local composer = require("composer")

local function try(label, f, ...)
	local ok, message = pcall(f, ...)
	-- require's own message lists the search paths: keep its first line.
	print(label, ok, message and (tostring(message):match("^[^\n]*")))
end

try("invalid module", composer.gotoScene, "badScene")
try("colon loadScene", composer.loadScene, composer, "level1")
composer.getScene("nowhere") -- silent without isDebug
composer.isDebug = true
try("missing module", composer.gotoScene, "noSuchScene")
composer.removeScene("nowhere")
print("getScene", composer.getScene("nowhere"))
composer:hideOverlay()
composer.removeHidden()

composer.purgeScene("nowhere")
composer.purgeAll()
composer.removeAll()
print("getPrevious", composer.getPrevious())
print("getCurrentSceneName", composer.getCurrentSceneName())
composer.printMemUsage()
composer.isDebug = false

composer.setVariable("lives", 3)
composer.setVariable(nil, 1)
print("variable", composer.getVariable("lives"), composer.getVariable("none"))

-- A broken scene file: json's message, no objects.
local scene = composer.loadScene("broken")
composer.removeScene("broken")

composer:gotoScene("level1")
