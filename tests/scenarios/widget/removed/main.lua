-- Every control, removed, then each of its methods called with a few kinds
-- of arguments: nothing happens, nothing is raised, no timer or listener of
-- the removed control runs afterwards. A spinner started twice is started once.
local widget = require("widget")

local makers = {
	{ "button", function() return widget.newButton({ label = "b", x = 60, y = 40 }) end },
	{ "slider", function() return widget.newSlider({ x = 160, y = 80, width = 200 }) end },
	{ "switch", function() return widget.newSwitch({ x = 60, y = 120 }) end },
	{ "stepper", function() return widget.newStepper({ x = 160, y = 160 }) end },
	{ "segmentedControl", function() return widget.newSegmentedControl({ x = 160, y = 200 }) end },
	{ "tabBar", function()
		return widget.newTabBar({ left = 0, top = 430, width = 320, buttons = { { label = "A" }, { label = "B" } } })
	end },
	{ "progressView", function() return widget.newProgressView({ x = 160, y = 240, width = 200 }) end },
	{ "spinner", function() return widget.newSpinner({ x = 280, y = 300 }) end },
	{ "searchField", function() return widget.newSearchField({ x = 160, y = 340 }) end },
	{ "pickerWheel", function() return widget.newPickerWheel({ columns = { { labels = { "a", "b" } } } }) end },
	{ "tableView", function()
		local t = widget.newTableView({ x = 160, y = 240, width = 200, height = 200 })
		t:insertRow({})
		return t
	end },
	{ "scrollView", function() return widget.newScrollView({ x = 160, y = 240, width = 200, height = 200 }) end },
}

local argumentSets = {
	{},
	{ 1, true },
	{ 0.5, 200, { time = 10 } },
	{ "top", { time = 10 } },
	{ { x = 0, y = 0, time = 10 } },
}

for _, maker in ipairs(makers) do
	local name, make = maker[1], maker[2]
	local object = make()
	local methods = {}
	for key, value in pairs(object) do
		if type(value) == "function" and key ~= "removeSelf" and key ~= "_removeSelf" then
			methods[#methods + 1] = key
		end
	end
	table.sort(methods)
	object:removeSelf()
	local failures = {}
	for _, method in ipairs(methods) do
		for _, arguments in ipairs(argumentSets) do
			local ok, message = pcall(object[method], object, unpack(arguments))
			if not ok then
				failures[#failures + 1] = method .. ": " .. tostring(message)
			end
		end
	end
	local again = pcall(object.removeSelf, object)
	print(name, #methods > 0 and "methods" or "no methods", #failures == 0 and "quiet" or table.concat(failures, "; "),
		"removeSelf again", again)
end

-- Removing a group removes the widgets it holds the same way.
local group = display.newGroup()
local inner = widget.newSpinner({ x = 40, y = 40 })
group:insert(inner)
group:removeSelf()
print("in a group", pcall(inner.start, inner))

-- A "finalize" a script sends itself (with or without a target) never
-- keeps a control from being removed: removeSelf still takes it off.
local stage = display.getCurrentStage()
local function onStage(object)
	for i = 1, stage.numChildren do
		if stage[i] == object then
			return true
		end
	end
	return false
end
for _, maker in ipairs(makers) do
	local results = {}
	for _, event in ipairs({ { name = "finalize" }, "target" }) do
		local object = maker[2]()
		if event == "target" then
			event = { name = "finalize", target = object }
		end
		local sent = pcall(object.dispatchEvent, object, event)
		local removed = pcall(object.removeSelf, object)
		results[#results + 1] = tostring(sent and removed and not onStage(object))
	end
	print("finalize sent, then removed", maker[1], table.concat(results, " "))
end

-- A spinner started twice turns at one speed and stops at once.
local spinner = widget.newSpinner({ x = 160, y = 400 })
local image = spinner._view._image
spinner:start()
spinner:start()
local frames = 0
Runtime:addEventListener("enterFrame", function()
	frames = frames + 1
	if frames == 10 then
		print("turned", image.rotation)
		spinner:stop()
		spinner:stop()
	elseif frames == 20 then
		print("stopped at", image.rotation)
		spinner:start()
	elseif frames == 25 then
		print("turned again", image.rotation)
	end
end)
