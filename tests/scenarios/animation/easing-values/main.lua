-- Easing functions are f(t, duration, start, change). Expected values are
-- worked out by hand from the curves' closed forms.
local tolerance = 1e-9

local function check(label, got, want)
    if type(got) ~= "number" or math.abs(got - want) > tolerance then
        print("MISMATCH", label, got, want)
    end
end

-- Every curve starts at start and ends at start + change.
local curves = {}
for _, family in ipairs({ "Quad", "Cubic", "Quart", "Quint", "Sine", "Expo", "Circ", "Elastic", "Back", "Bounce" }) do
    for _, kind in ipairs({ "in", "out", "inOut", "outIn" }) do
        curves[#curves + 1] = kind .. family
    end
end
curves[#curves + 1] = "linear"
for _, name in ipairs(curves) do
    local f = easing[name]
    if type(f) ~= "function" then
        print("MISSING", name)
    else
        check(name .. " at 0", f(0, 400, 10, 30), 10)
        check(name .. " at end", f(400, 400, 10, 30), 40)
    end
end
print("curves", #curves)

local s = 1.70158
local cases = {
    -- name, t, d, b, c, extra..., expected
    { "linear", 250, 1000, 10, 20, 15 },
    { "inQuad", 500, 1000, 100, -50, 87.5 },
    { "outQuad", 0.5, 1, 0, 1, 0.75 },
    { "inOutQuad", 0.25, 1, 0, 1, 0.125 },
    { "inOutQuad", 0.75, 1, 0, 1, 0.875 },
    { "outInQuad", 0.25, 1, 0, 1, 0.375 },
    { "outInQuad", 0.75, 1, 0, 1, 0.625 },
    { "inCubic", 0.5, 1, 0, 1, 0.125 },
    { "outCubic", 0.5, 1, 0, 1, 0.875 },
    { "inOutCubic", 0.25, 1, 0, 1, 0.0625 },
    { "inQuart", 0.5, 1, 0, 1, 0.0625 },
    { "outQuart", 0.5, 1, 0, 1, 0.9375 },
    { "inOutQuart", 0.75, 1, 0, 1, 0.96875 },
    { "inQuint", 0.5, 1, 0, 1, 0.03125 },
    { "outQuint", 0.5, 1, 0, 1, 0.96875 },
    { "inOutQuint", 0.25, 1, 0, 1, 0.015625 },
    { "inSine", 0.5, 1, 0, 1, 1 - math.cos(math.pi / 4) },
    { "outSine", 0.5, 1, 0, 1, math.sin(math.pi / 4) },
    { "inOutSine", 0.5, 1, 0, 1, 0.5 },
    { "inExpo", 0.5, 1, 0, 1, 0.03125 },
    { "outExpo", 0.5, 1, 0, 1, 0.96875 },
    { "inOutExpo", 0.25, 1, 0, 1, 0.015625 },
    { "inCirc", 0.5, 1, 0, 1, 1 - math.sqrt(0.75) },
    { "outCirc", 0.5, 1, 0, 1, math.sqrt(0.75) },
    { "inOutCirc", 0.25, 1, 0, 1, (1 - math.sqrt(0.75)) / 2 },
    -- Elastic: period 0.3 x duration (0.45 for inOut); amplitude below the
    -- change becomes the change.
    { "inElastic", 0.5, 1, 0, 1, -0.015625 },
    { "inElastic", 0.5, 1, 0, 1, 0.5, -0.015625 },
    { "inElastic", 0.5, 1, 0, 1, 2, 0.5, 0.03125 },
    { "outElastic", 500, 1000, 0, 100, 101.5625 },
    { "inOutElastic", 0.25, 1, 0, 1, 0.011969444423734025 },
    { "outInElastic", 0.25, 1, 0, 1, 0.5078125 },
    -- Back: overshoot 1.70158, times 1.525 for inOut.
    { "inBack", 0.5, 1, 0, 1, 0.25 * ((s + 1) * 0.5 - s) },
    { "outBack", 0.5, 1, 0, 1, 1.0876975 },
    { "inOutBack", 0.25, 1, 0, 1, -0.09968184375 },
    { "inOutBack", 0.75, 1, 0, 1, 1.09968184375 },
    { "inBack", 0.5, 1, 0, 1, 3, 0.25 * (4 * 0.5 - 3) },
    -- Bounce: one case per segment.
    { "outBounce", 0.2, 1, 0, 1, 0.3025 },
    { "outBounce", 0.5, 1, 0, 1, 0.765625 },
    { "outBounce", 0.9, 1, 0, 1, 0.988125 },
    { "outBounce", 0.95, 1, 0, 1, 0.98453125 },
    { "inBounce", 0.5, 1, 0, 1, 0.234375 },
    { "inOutBounce", 0.25, 1, 0, 1, 0.1171875 },
    { "outInBounce", 0.5, 1, 0, 1, 0.5 },
    -- Out to start + change at half time and back.
    { "continuousLoop", 0.25, 1, 0, 1, 0.5 },
    { "continuousLoop", 0.5, 1, 0, 1, 1 },
    { "continuousLoop", 0.75, 1, 0, 1, 0.5 },
    { "continuousLoop", 1, 1, 5, 1, 5 },
}
for _, case in ipairs(cases) do
    local n = #case
    local args = {}
    for i = 2, n - 1 do
        args[#args + 1] = case[i]
    end
    check(case[1] .. "(" .. table.concat(args, ", ") .. ")", easing[case[1]](unpack(args)), case[n])
end
print("done")
