-- A scene whose bodies come from its scene file, arena.ccscene.
local composer = require("composer")
local scene = composer.newScene("arena")

scene:addEventListener("create", function()
	local physics = require("physics")
	print("gravity", physics.getGravity())
	local names = {}
	for _, name in ipairs({ "ground", "gate", "ball", "crate" }) do
		local o = scene:getObjectByName(name)
		names[o] = name
		print(name, o.bodyType, "fixed rotation", o.isFixedRotation)
	end
	local ball = scene:getObjectByName("ball")
	ball:addEventListener("collision", function(event)
		if event.phase == "began" then
			print("ball touches", names[event.other])
		end
	end)
end)
return scene
