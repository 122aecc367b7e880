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
-- Every curve at a quarter and half of its duration against the classic
-- closed forms, written here on the unit interval: "in" curves per family,
-- the others made from them (out mirrors in; inOut and outIn join halves).
-- Back's inOut overshoots 1.525 times more; Elastic's inOut period is 0.45.
local pi = math.pi
local function inElasticRef(p)
    return function(x)
        if x == 0 or x == 1 then
            return x
        end
        return -(2 ^ (10 * (x - 1))) * math.sin((x - 1 - p / 4) * 2 * pi / p)
    end
end
local function outBounceRef(x)
    if x < 1 / 2.75 then
        return 7.5625 * x * x
    elseif x < 2 / 2.75 then
        x = x - 1.5 / 2.75
        return 7.5625 * x * x + 0.75
    elseif x < 2.5 / 2.75 then
        x = x - 2.25 / 2.75
        return 7.5625 * x * x + 0.9375
    end
    x = x - 2.625 / 2.75
    return 7.5625 * x * x + 0.984375
end
local families = {
    Quad = { x = function(x) return x * x end },
    Cubic = { x = function(x) return x ^ 3 end },
    Quart = { x = function(x) return x ^ 4 end },
    Quint = { x = function(x) return x ^ 5 end },
    Sine = { x = function(x) return 1 - math.cos(x * pi / 2) end },
    Expo = { x = function(x) return x == 0 and 0 or 2 ^ (10 * (x - 1)) end },
    Circ = { x = function(x) return 1 - math.sqrt(1 - x * x) end },
    Elastic = { x = inElasticRef(0.3), inOut = inElasticRef(0.45) },
    Back = {
        x = function(x) return x * x * ((s + 1) * x - s) end,
        inOut = function(x) local k = s * 1.525 return x * x * ((k + 1) * x - k) end,
    },
    Bounce = { x = function(x) return 1 - outBounceRef(1 - x) end },
}
local swept = 0
for family, ref in pairs(families) do
    local inF = ref.x
    local outF = function(x) return 1 - inF(1 - x) end
    local inOutIn = ref.inOut or inF
    local forms = {
        ["in"] = inF,
        out = outF,
        inOut = function(x)
            if x < 0.5 then
                return inOutIn(2 * x) / 2
            end
            return 1 - inOutIn(2 - 2 * x) / 2
        end,
        outIn = function(x)
            if x < 0.5 then
                return outF(2 * x) / 2
            end
            return 0.5 + inF(2 * x - 1) / 2
        end,
    }
    for kind, form in pairs(forms) do
        for _, fraction in ipairs({ 0.25, 0.5 }) do
            local name = kind .. family
            check(name .. " at " .. fraction, easing[name](fraction * 400, 400, 10, 30),
                10 + 30 * form(fraction))
            swept = swept + 1
        end
    end
end
print("swept", swept)
print("done")
