-- Reloading the current scene, a modal overlay and the low-memory purge.
local n = 0
function frame()
	return "f" .. n
end
Runtime:addEventListener("enterFrame", function()
	n = n + 1
end)

local composer = require("composer")
local function names()
	print(frame(), "current", composer.getSceneName("current"), "previous", composer.getSceneName("previous"),
		"overlay", composer.getSceneName("overlay"))
end

local steps = {
	[2] = function()
		composer.gotoScene("sceneA")
	end,
	[5] = function()
		print(frame(), "reload")
		composer.gotoScene("sceneA", { recreate = true })
	end,
	[11] = names,
	[13] = function()
		composer.showOverlay("overlayC", { isModal = true, params = { n = 3 } })
		names()
	end,
	[18] = function()
		composer.hideOverlay()
		names()
		composer.hideOverlay() -- none shown: nothing happens
	end,
	[22] = function()
		composer.gotoScene("sceneB")
	end,
	[24] = function()
		composer.gotoScene("sceneD")
	end,
	[26] = function()
		composer.gotoScene("sceneE")
	end,
	[28] = function()
		print(frame(), "history", table.concat(composer.loadedSceneModules, " "))
		composer.isDebug = true
	end,
	[30] = function()
		print(frame(), "history", table.concat(composer.loadedSceneModules, " "), "A view", composer.getScene("sceneA").view)
	end,
}
Runtime:addEventListener("enterFrame", function()
	if steps[n] then
		steps[n]()
	end
end)
