-- Scene changes that overlap or fail: every scene hears "show" and "hide" in
-- their documented order, the touch blocker is released only when the last
-- change ends, the history ends with the current scene, and a scene whose
-- "create" raises leaves no trace.
local composer = require("composer")
local n = 0
Runtime:addEventListener("enterFrame", function()
	n = n + 1
end)

local function blocked()
	local blocker = composer._touchOverlay
	return blocker and blocker.isHitTestable or false
end

local function scene(name, onCreate)
	local s = composer.newScene(name)
	s:addEventListener("create", function(event)
		display.newRect(s.view, 160, 240, 100, 100)
		print("f" .. n, name, "create")
		if onCreate then
			onCreate(event)
		end
	end)
	for _, phase in ipairs({ "show", "hide" }) do
		s:addEventListener(phase, function(event)
			print("f" .. n, name, phase, event.phase, "blocked", blocked())
		end)
	end
	return s
end

scene("A")
scene("B")
scene("C")
scene("D", function()
	-- Straight on to another scene from "create".
	composer.gotoScene("E", { effect = "fade", time = 100 })
end)
scene("E")
scene("F", function()
	error("F cannot be made")
end)

local function state()
	print("f" .. n, "current", composer.getSceneName("current"), "previous", composer.getSceneName("previous"),
		"history", table.concat(composer.loadedSceneModules, ","), "blocked", blocked())
end

local steps = {
	[2] = function()
		composer.gotoScene("A")
	end,
	[5] = function()
		composer.gotoScene("B", { effect = "slideLeft", time = 400 })
	end,
	[7] = function()
		composer.gotoScene("C", { effect = "fade", time = 200 })
	end,
	[25] = function()
		state()
		composer.gotoScene("D", { effect = "slideLeft", time = 200 })
	end,
	[40] = function()
		state()
		local ok, message = pcall(composer.gotoScene, "F", { effect = "fade", time = 100 })
		print("f" .. n, "goto F", ok, message)
		state()
	end,
	[50] = state,
}
Runtime:addEventListener("enterFrame", function()
	if steps[n] then
		steps[n]()
	end
end)
