-- Builds a scene that prints its events with the frame they arrive in.
local composer = require("composer")
return function(name)
	print(frame(), name, "module runs")
	local scene = composer.newScene()
	local function log(event)
		local extra = ""
		if event.params then
			extra = extra .. " n=" .. tostring(event.params.n)
		end
		if event.sceneName then
			extra = extra .. " sceneName=" .. event.sceneName
		end
		if event.parent then
			extra = extra .. " parent=" .. tostring(event.parent == composer.getScene("sceneA"))
		end
		print(frame(), name, event.name, event.phase or "", extra)
	end
	function scene:create(event)
		log(event)
		-- A full-screen target that reports taps.
		local r = display.newRect(self.view, 160, 240, 320, 480)
		local colors = { sceneA = { 0.8, 0.2, 0.2 }, sceneB = { 0.2, 0.3, 0.8 }, overlayC = { 0.2, 0.7, 0.3 } }
		r:setFillColor(unpack(colors[name] or { 0.5, 0.5, 0.5 }))
		if name == "overlayC" then
			r.width, r.height = 200, 200
		end
		r:addEventListener("tap", function()
			print(frame(), name, "tapped")
			return true
		end)
	end
	scene:addEventListener("create", scene)
	for _, e in ipairs({ "show", "hide", "destroy" }) do
		scene:addEventListener(e, log)
	end
	return scene
end
