local composer = require("composer")
local scene = composer.newScene("broken")
scene:addEventListener("create", function()
	print("broken scene objects", scene.view.numChildren)
end)
return scene
