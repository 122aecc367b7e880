-- Tweens drive display objects through their ordinary properties.
local function now() return system.getTimer() end
local function fmt(v) return v == nil and "nil" or string.format("%.3f", v) end

local group = display.newGroup()
group.alpha = 1
transition.to(group, { x = 100, y = -50, xScale = 2, rotation = 90, alpha = 0, time = 300,
    transition = easing.inOutQuad, onComplete = function(g) print("group complete", now(), g.x) end })

local a, b = display.newGroup(), display.newGroup()
b.isVisible = false
transition.dissolve(a, b, 200)

local stopped = display.newGroup()
transition.to(stopped, { x = 100, time = 300, onCancel = function(g) print("stopped cancelled", now(), fmt(g.x)) end })

-- Removing a target mid-tween is harmless: the tween runs out quietly.
local removed = display.newGroup()
transition.to(removed, { x = 100, time = 200, onComplete = function() print("removed target complete", now()) end })

local actions = {
    [3] = function() transition.cancel(stopped) end,
    [4] = function() removed:removeSelf() end,
}
Runtime:addEventListener("enterFrame", function(event)
    if actions[event.frame] then actions[event.frame]() end
end)
local show = { [0] = true, [3] = true, [6] = true, [9] = true, [12] = true }
Runtime:addEventListener("lateUpdate", function(event)
    if show[event.frame] then
        print(event.frame, now(), "group", fmt(group.x), fmt(group.y), fmt(group.xScale), fmt(group.rotation), fmt(group.alpha),
            "dissolve", fmt(a.alpha), a.isVisible, fmt(b.alpha), b.isVisible, "stopped", fmt(stopped.x))
    end
end)
