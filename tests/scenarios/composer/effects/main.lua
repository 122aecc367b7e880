-- Every scene effect, one after another, each taking 100 ms; an overlay
-- shown and hidden with effects.
local composer = require("composer")
local names = {}
for name in pairs(composer.effectList) do
	names[#names + 1] = name
end
table.sort(names)
print("effects", #names)

local frame, i = 0, 0
local function nextEffect()
	i = i + 1
	local name = names[i]
	if not name then
		composer.showOverlay("overlayC", { effect = "zoomInOutFade", time = 100 })
		return
	end
	local target = i % 2 == 1 and "sceneB" or "sceneA"
	local scene = composer.loadScene(target, true)
	local function did(event)
		if event.phase == "did" then
			scene:removeEventListener("show", did)
			local view = scene.view
			print(frame, name, "did", view.x, view.y, view.xScale, view.yScale, view.alpha, view.rotation)
			nextEffect()
		end
	end
	scene:addEventListener("show", did)
	composer.gotoScene(target, { effect = name, time = 100 })
end

Runtime:addEventListener("enterFrame", function()
	frame = frame + 1
	if frame == 2 then
		composer.gotoScene("sceneA")
	elseif frame == 4 then
		nextEffect()
	elseif frame == 140 then
		print(frame, "overlay", composer.getSceneName("overlay"))
		composer.hideOverlay("slideUp", 100)
	elseif frame == 150 then
		print(frame, "overlay", composer.getSceneName("overlay"))
	end
end)
