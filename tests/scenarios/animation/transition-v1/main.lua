-- The earlier transition interface, on plain tables.
local v1 = require("transition-v1")
local function now() return system.getTimer() end
local function fmt(v) return string.format("%.3f", v) end

-- slide measures the screen: 320 x 480 content units here.

local a = { x = 0, y = 0 }
-- Any numeric delay postpones the start to a frame, even 0.
v1.to(a, { x = 100, y = 10, delta = true, time = 200, delay = 0,
    onStart = function(t) print("a onStart", now(), t.x) end,
    onComplete = function(t) print("a onComplete", now(), t.x, t.y) end })
print("after to", a.x)

local b = { x = 50 }
v1.from(b, { x = 0, time = 200 })
print("from sets start", b.x)

local c = { x = 0 }
local tween = v1.to(c, { x = 100, time = 200, transition = easing.outQuad,
    onComplete = function() print("c completed?") end })

local src, dst = { alpha = 0.5, isVisible = true }, { alpha = 0.5, isVisible = false }
v1.dissolve(src, dst, 200)

-- dst enters from the left while src leaves to the right; then the reverse
-- direction with src fading where it is.
local s1, d1 = { x = 100, y = 0, isVisible = true }, { x = 100, y = 0, isVisible = false }
v1.slide(s1, d1, 300, "left")
local s2, d2 = { x = 100, y = 200, alpha = 1, isVisible = true }, { x = 100, y = 200, isVisible = false }
v1.slide(s2, d2, 300, "bottom", "over")
print("slide starts", d1.x, d1.isVisible, d2.y, d2.isVisible)

print("nil arguments", v1.to(nil, {}), v1.to({}, nil), v1.from(nil, {}))

Runtime:addEventListener("enterFrame", function(event)
    if event.frame == 3 then
        v1.cancel(tween)
        v1.cancel("not a tween")
    end
end)
local show = { [0] = true, [1] = true, [3] = true, [6] = true, [9] = true, [15] = true }
Runtime:addEventListener("lateUpdate", function(event)
    if show[event.frame] then
        print(event.frame, fmt(now()), "a", fmt(a.x), fmt(a.y), "b", fmt(b.x), "c", fmt(c.x),
            "dissolve", fmt(src.alpha), src.isVisible, fmt(dst.alpha), dst.isVisible)
        print("", "slide", fmt(s1.x), s1.isVisible, fmt(d1.x), "over", fmt(s2.alpha), s2.isVisible, fmt(s2.y), fmt(d2.y))
    end
end)
