-- The convenience functions and sequences, on plain tables.
local function now() return system.getTimer() end
local function fmt(v) return v == nil and "nil" or string.format("%.3f", v) end
local function obj() return { x = 10, y = 20, xScale = 1, yScale = 1, alpha = 0.5, isVisible = true } end

-- blink: alpha falls to 0 and returns to its start within each half of
-- `time`, forever.
local blinker = obj()
blinker.alpha = 1
transition.blink(blinker, { time = 400 })

local moveTo, moveBy, scaleTo, scaleBy, fadeIn, fadeOut = obj(), obj(), obj(), obj(), obj(), obj()
transition.moveTo(moveTo, { x = 110, y = 70, time = 200, tag = "helpers" })
transition.moveBy(moveBy, { x = 100, time = 200, transition = easing.inQuad, tag = "helpers" })
transition.scaleTo(scaleTo, { xScale = 2, yScale = 3, time = 200, tag = "helpers" })
transition.scaleBy(scaleBy, { xScale = 1, time = 200, delay = 100, tag = "helpers",
    onStart = function() print("scaleBy onStart", now()) end })
transition.fadeIn(fadeIn, { time = 200, tag = "helpers" })
transition.fadeOut(fadeOut, { time = 200, tag = "helpers",
    onComplete = function(t) print("fadeOut onComplete", now(), t.alpha) end })

-- dissolve: src shows then fades out and hides; dst shows and fades in.
local src, dst = obj(), obj()
src.alpha, dst.alpha, dst.isVisible = 0.3, 0.7, false
transition.dissolve(src, dst, 200, 100)

-- Sequences: each transition's delay counts from the start of the sequence.
local function sequenceDelays(modes)
    local transitions = {}
    for i, t in ipairs({ 100, 200, 300 }) do
        transitions[i] = { x = i, time = t, mode = modes[i] }
    end
    local target = { x = 0 }
    transition.newSequence(target, { name = "seq" .. #modes, transitions = transitions })
    local delays = {}
    for i, t in ipairs(transitions) do delays[i] = t.delay end
    return target, table.concat(delays, " ")
end
local plain, plainDelays = sequenceDelays({})
print("sequence delays", plainDelays)
print("sequence delays, third withPrevious", select(2, sequenceDelays({ nil, nil, "withPrevious" })))
local seqTarget = { x = 0 }
transition.newSequence(seqTarget, { name = "run", transitions = {
    { x = 50, time = 100, onComplete = function(t) print("seq step 1 done", now(), t.x) end },
    { x = 0, time = 100, onComplete = function(t) print("seq step 2 done", now(), t.x) end },
} })
transition.runSequence("run")

-- Argument errors are raised only with debugEnabled; otherwise nil.
print("quiet", transition.to(nil, {}), transition.moveBy(nil, {}), transition.runSequence("nope"))
transition.debugEnabled = true
local calls = {
    function() transition.to(nil, {}) end,
    function() transition.to({}, nil) end,
    function() transition.from(nil, {}) end,
    function() transition.from({}, nil) end,
    function() transition.newSequence(nil, {}) end,
    function() transition.newSequence({}, nil) end,
    function() transition.newSequence({}, { transitions = {} }) end,
    function() transition.newSequence({}, { name = "n" }) end,
    function() transition.runSequence(nil) end,
    function() transition.runSequence("nope") end,
    function() transition.blink(nil) end,
    function() transition.moveTo(nil, {}) end,
    function() transition.moveBy(nil, {}) end,
    function() transition.scaleTo(nil, {}) end,
    function() transition.scaleBy(nil, {}) end,
    function() transition.fadeIn(nil, {}) end,
    function() transition.fadeOut(nil, {}) end,
}
for _, call in ipairs(calls) do
    print(pcall(call))
end
transition.debugEnabled = false

local show = { [0] = true, [3] = true, [6] = true, [9] = true, [12] = true, [15] = true, [30] = true }
Runtime:addEventListener("lateUpdate", function(event)
    if show[event.frame] then
        print("frame", event.frame, now())
        print("", "blink", fmt(blinker.alpha), "moveTo", fmt(moveTo.x), fmt(moveTo.y), "moveBy", fmt(moveBy.x), fmt(moveBy.y))
        print("", "scaleTo", fmt(scaleTo.xScale), fmt(scaleTo.yScale), "scaleBy", fmt(scaleBy.xScale), fmt(scaleBy.yScale),
            "fadeIn", fmt(fadeIn.alpha), "fadeOut", fmt(fadeOut.alpha))
        print("", "dissolve", fmt(src.alpha), src.isVisible, fmt(dst.alpha), dst.isVisible, "seq", fmt(seqTarget.x))
    end
end)
