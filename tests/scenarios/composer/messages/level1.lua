-- A scene drawn from its scene file, level1.ccscene.
local composer = require("composer")
local scene = composer.newScene("level1")
scene:addEventListener("create", function()
	print("create: group", scene:getGroupByName("panel") ~= nil, "tagged", #scene:getObjectsByTag("shape"),
		"title", scene:getObjectByName("title").text)
end)
return scene
