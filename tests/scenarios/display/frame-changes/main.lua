-- Changes made over several drawn frames (a shape moved, its group's alpha
-- and position, a fill colour, a group hidden and shown again, a shape
-- turned and scaled): the last frame draws what the same scene made at once
-- draws. expected.png is that scene, made in the last frame with every
-- change applied before it is first drawn (FRAME_CHANGES_AT_ONCE=1).
display.setDefault("background", 0, 0, 0)

-- A group at x holding a rectangle, a circle and an inner group with a
-- rectangle of its own.
local function makeScene(x)
	local outer = display.newGroup()
	outer.x, outer.y = x, 20
	local rect = display.newRect(outer, 20, 20, 30, 20)
	rect:setFillColor(1, 0, 0)
	local circle = display.newCircle(outer, 60, 60, 12)
	circle:setFillColor(0, 0, 1)
	local inner = display.newGroup()
	outer:insert(inner)
	inner.x, inner.y = 10, 90
	local small = display.newRect(inner, 10, 10, 16, 16)
	small:setFillColor(1, 1, 0)
	return {outer = outer, rect = rect, circle = circle, inner = inner, small = small}
end

-- The changes, in the order frames make them.
local steps = {
	function(s) s.rect.x = s.rect.x + 7 end,
	function(s) s.outer.alpha = 0.5 end,
	function(s)
		s.outer.y = s.outer.y + 15
		s.rect:setFillColor(0, 1, 0)
	end,
	function(s) s.inner.isVisible = false end,
	function(s)
		s.inner.isVisible = true
		s.small.rotation = 30
		s.circle.xScale = 1.5
	end,
	function(s)
		s.inner.alpha = 0.5
		s.small.y = s.small.y + 5
	end,
}

local atOnce = os.getenv("FRAME_CHANGES_AT_ONCE") == "1"
local scene = not atOnce and makeScene(0) or nil
local frame = 0
Runtime:addEventListener("enterFrame", function()
	frame = frame + 1
	if not atOnce and steps[frame] then
		steps[frame](scene)
	elseif atOnce and frame == #steps + 1 then
		scene = makeScene(0)
		for _, step in ipairs(steps) do
			step(scene)
		end
	end
	if frame == #steps + 1 then
		print("last frame", scene.rect.x, scene.outer.y, scene.outer.alpha, scene.small.rotation)
	end
end)
