-- Two scenes share this module body: a coloured panel and a label.
local composer = require("composer")
return function(name, color)
	local scene = composer.newScene()
	function scene:create()
		local r = display.newRect(self.view, 160, 240, 320, 480)
		r:setFillColor(unpack(color))
		display.newText(self.view, name, 160, 240, native.systemFontBold, 48)
	end
	scene:addEventListener("create", scene)
	return scene
end
