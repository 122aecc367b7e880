-- A removed object goes once nothing else holds it, even when its listener
-- is the object itself or a function that closes over it; a live object's
-- listeners stay registered through full collections.
local held = setmetatable({}, { __mode = "k" })
for i = 1, 3 do
	local g = display.newGroup()
	display.newRect(g, 0, 0, 10, 10)
	if i == 1 then
		function g:tap() end
		g:addEventListener("tap", g)
	elseif i == 2 then
		g:addEventListener("touch", function()
			return g.numChildren > 0
		end)
	else
		local plain = system.newEventDispatcher()
		plain:addEventListener("custom", plain)
		held[plain] = "dispatcher"
	end
	held[g] = "group " .. i
	display.remove(g)
end

local kept = display.newRect(160, 240, 20, 20)
function kept:custom(event)
	print("kept listener called", event.name)
end
kept:addEventListener("custom", kept)

local frame = 0
Runtime:addEventListener("enterFrame", function()
	frame = frame + 1
	if frame == 3 then
		collectgarbage("collect")
		collectgarbage("collect")
		local left = {}
		for _, name in pairs(held) do
			left[#left + 1] = name
		end
		table.sort(left)
		print("still held: " .. #left, table.concat(left, ", "))
		print("kept has its listener", kept:hasEventListener("custom", kept))
		kept:dispatchEvent({ name = "custom" })
	end
end)
