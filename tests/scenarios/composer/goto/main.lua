-- Scene changes on the fixed clock: events, their order and frames, history,
-- and touches swallowed while a change runs.
local n = 0
function frame()
	return "f" .. n
end
Runtime:addEventListener("enterFrame", function()
	n = n + 1
end)

local composer = require("composer")
print("name", composer.name, "version", composer.version, "current", composer.getSceneName("current"))
display.getCurrentStage():addEventListener("tap", function()
	print(frame(), "stage tapped")
end)

local function names()
	print(frame(), "current", composer.getSceneName("current"), "previous", composer.getSceneName("previous"),
		"overlay", composer.getSceneName("overlay"), "other", composer.getSceneName("other"))
end

local steps = {
	[2] = function()
		composer.gotoScene("sceneA")
	end,
	[5] = function()
		composer.gotoScene("sceneB", { effect = "slideLeft", time = 400, params = { n = 7 } })
	end,
	[25] = function()
		names()
		composer.removeScene("sceneA")
	end,
	[27] = function()
		composer.gotoScene("sceneA", { effect = "fade", time = 100 })
	end,
	[40] = function()
		names()
		-- Recycling keeps the module: going back makes only a new view.
		composer.removeScene("sceneB", true)
		composer.gotoScene("sceneB")
	end,
	[44] = names,
}
Runtime:addEventListener("enterFrame", function()
	if steps[n] then
		steps[n]()
	end
end)
