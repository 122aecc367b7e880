-- Scroll views, table views, pickers, native text fields and boxes and
-- videos made and taken away in every way, round after round: once removed
-- objects are collected, nothing the runtime keeps for them (Runtime
-- listeners, the list of objects rescaled on "resize", the list of videos)
-- holds them, and the Lua heap stays flat. Collections are the runtime's
-- own (frames), never collectgarbage's orphan collection.
local widget = require("widget")
local composer = require("composer")

local function runtimeListeners()
	local n = 0
	for _, field in ipairs({ "_functionListeners", "_tableListeners" }) do
		for _, list in pairs(rawget(Runtime, field) or {}) do
			n = n + #list
		end
	end
	return n
end

local makers = {
	{ "scrollView", function() return widget.newScrollView({ x = 100, y = 100, width = 100, height = 100 }) end },
	{ "tableView", function()
		local t = widget.newTableView({ x = 100, y = 100, width = 100, height = 100 })
		t:insertRow({})
		return t
	end },
	{ "pickerWheel", function() return widget.newPickerWheel({ columns = { { labels = { "a", "b" } } } }) end },
	{ "textField", function() return native.newTextField(10, 10, 100, 30) end },
	{ "textBox", function() return native.newTextBox(10, 10, 100, 60) end },
	{ "video", function() return native.newVideo(10, 10, 100, 60) end },
}

local sceneObject
package.preload["removed-lists-scene"] = function()
	local scene = composer.newScene()
	scene:addEventListener("create", function(event)
		scene.view:insert(sceneObject)
	end)
	return scene
end

local ways = {
	{ "removeSelf", function(o) o:removeSelf() end },
	{ "display.remove", function(o) display.remove(o) end },
	{ "group removeSelf", function(o)
		local g = display.newGroup()
		g:insert(o)
		g:removeSelf()
	end },
	{ "nested groups", function(o)
		local g, h = display.newGroup(), display.newGroup()
		g:insert(h)
		h:insert(o)
		display.remove(g)
	end },
	{ "group:remove", function(o)
		local g = display.newGroup()
		g:insert(o)
		g:remove(o)
		g:removeSelf()
	end },
	{ "stage:remove", function(o) display.getCurrentStage():remove(o) end },
	{ "container", function(o)
		local c = display.newContainer(50, 50)
		c:insert(o)
		c:removeSelf()
	end },
	{ "snapshot", function(o)
		local s = display.newSnapshot(50, 50)
		s.group:insert(o)
		s:removeSelf()
	end },
	{ "composer scene", function(o)
		sceneObject = o
		composer.loadScene("removed-lists-scene")
		composer.removeScene("removed-lists-scene")
		sceneObject = nil
	end },
	{ "inside its own event", function(o)
		o:addEventListener("poke", function(event) event.target:removeSelf() end)
		o:dispatchEvent({ name = "poke", target = o })
	end },
	{ "finalize sent first", function(o)
		pcall(o.dispatchEvent, o, { name = "finalize", target = o })
		o:removeSelf()
	end },
	{ "listeners taken away", function(o)
		rawset(o, "_functionListeners", nil)
		rawset(o, "_tableListeners", nil)
		local c = display.newContainer(50, 50)
		c:insert(o)
		c:removeSelf()
	end },
}

local live = setmetatable({}, { __mode = "k" })
local function liveCount()
	collectgarbage("collectlua")
	collectgarbage("collectlua")
	local n = 0
	for _ in pairs(live) do
		n = n + 1
	end
	return n
end

local function round()
	for _, maker in ipairs(makers) do
		for _, way in ipairs(ways) do
			for _ = 1, 4 do
				local o = maker[2]()
				live[o] = true
				local ok, message = pcall(way[2], o)
				if not ok then
					print("failed", maker[1], way[1], message)
				end
			end
		end
	end
end

local baseline = runtimeListeners()
local heaps = {}
local frame, rounds = 0, 6
Runtime:addEventListener("enterFrame", function()
	frame = frame + 1
	-- A round, then 40 frames: the runtime collects removed objects.
	local step = (frame - 1) % 40
	local r = math.floor((frame - 1) / 40) + 1
	if r > rounds then
		return
	end
	if step == 0 then
		round()
	elseif step == 39 then
		local objects = liveCount()
		heaps[r] = collectgarbage("count")
		-- (the one listener added is "resize", which the first text field adds)
		print("round", r, "objects left", objects, "Runtime listeners added", runtimeListeners() - baseline - 1)
		if r == rounds then
			-- Rounds 2 to 6 end within a few percent of each other.
			print("heap flat", heaps[rounds] < heaps[2] * 1.05)
		end
	end
end)
