-- Plain tables as targets; values are printed after each frame's update
-- (frames are 33.333 ms apart, so frame 15 is at 500 ms and 30 at 1000 ms).
local function now() return system.getTimer() end
local function fmt(v) return string.format("%.3f", v) end
local function note(name)
    return function(target) print(name, fmt(now())) end
end

local lin = { x = 0, y = 5 }
transition.to(lin, { x = 100, time = 1000, onComplete = note("lin complete") })

local eased = { a = 0, b = 0, c = 0 }
transition.to(eased, { a = 100, transition = easing.outQuad, time = 1000 })
transition.to(eased, { b = 100, transition = easing.inExpo, time = 1000 })
transition.to(eased, { c = 100, transition = easing.inOutSine, time = 1000 })

-- delta adds to the current value; a delay postpones onStart.
local moved = { x = 10 }
transition.to(moved, { x = 20, delta = true, time = 100, delay = 200,
    onStart = note("delayed start"), onComplete = note("delayed complete") })

-- from: the target jumps to the given values and returns to its own.
local back = { x = 100, alpha = 1 }
transition.from(back, { x = 0, alpha = 0, time = 500 })
print("from sets start", back.x, back.alpha)
local backDelta = { x = 100 }
transition.from(backDelta, { x = 50, delta = true, time = 500 })
print("from delta sets start", backDelta.x)

-- Iterations: onRepeat between, onComplete once at the end; 0 repeats forever.
local rep = { x = 0 }
local repeats = 0
transition.to(rep, { x = 10, time = 200, iterations = 3,
    onRepeat = function(t) repeats = repeats + 1; print("repeat", repeats, fmt(now()), t.x) end,
    onComplete = note("iterations complete") })
local endless = { x = 0 }
transition.to(endless, { x = 10, time = 100, iterations = 0, onComplete = note("endless complete?") })

-- A loop runs forward for half the time and back, ending at its start.
local looped = { x = 0 }
transition.loop(looped, { x = 100, time = 400, iterations = 2, onComplete = note("loop complete") })

-- A tween made in onComplete is processed in the frame it was made in.
local chain = { x = 0 }
transition.to(chain, { x = 1, time = 100, onComplete = function(t)
    print("chain first done", fmt(now()))
    transition.to(t, { x = 2, time = 0, onComplete = note("chain second done") })
end })

-- Keys the target lacks, or that hold no number, are left alone.
local mixed = { x = 0, label = "text", sub = {} }
transition.to(mixed, { x = 10, missing = 5, label = 3, sub = 4, time = 100 })

-- Bad values
print("nil target", transition.to(nil, { x = 1 }), "nil params", transition.to(lin, nil))
print(pcall(transition.to, { x = 0 }, { x = 0 / 0 }))

local show = { [0] = true, [3] = true, [6] = true, [7] = true, [15] = true, [29] = true, [30] = true, [39] = true }
Runtime:addEventListener("lateUpdate", function(event)
    if show[event.frame] then
        print("frame", event.frame, fmt(now()), "lin", fmt(lin.x), lin.y, "eased", fmt(eased.a), fmt(eased.b), fmt(eased.c),
            "moved", fmt(moved.x), "back", fmt(back.x), fmt(back.alpha), fmt(backDelta.x))
        print("", "rep", fmt(rep.x), "endless", fmt(endless.x), "loop", fmt(looped.x), "chain", chain.x,
            "mixed", mixed.x, mixed.missing, mixed.label, type(mixed.sub))
    end
end)
