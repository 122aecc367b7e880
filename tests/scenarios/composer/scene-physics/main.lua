-- Bodies described in a scene file fall under the file's gravity, rest on
-- its static ground and pass through its sensor.
local composer = require("composer")
composer.gotoScene("arena")

local step = 0
Runtime:addEventListener("enterFrame", function()
	step = step + 1
	if step == 150 then
		local scene = composer.getScene("arena")
		for i, o in ipairs(scene:getObjectsByTag("falling")) do
			print(i == 1 and "ball" or "crate", "rests at y", math.floor(o.y + 0.5), "rotation", math.floor(o.rotation + 0.5))
		end
	end
end)
