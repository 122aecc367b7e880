-- Interpolation functions for transitions: f (t, duration, start, change),
-- where t runs from 0 to duration and the result runs from start to
-- start + change. "outIn" curves run the "out" curve over the first half with
-- half the change and the "in" curve over the second half.

local sin, cos, asin, sqrt, abs = math.sin, math.cos, math.asin, math.sqrt, math.abs
local pi = math.pi
local twoPi = 2 * pi
local halfPi = pi / 2

local easing = {}

local function outIn(outCurve, inCurve)
	return function(t, d, b, c, ...)
		if t < d / 2 then
			return outCurve(t * 2, d, b, c / 2, ...)
		end
		return inCurve(t * 2 - d, d, b + c / 2, c / 2, ...)
	end
end

function easing.linear(t, d, b, c)
	return c * t / d + b
end

-- Quadratic

function easing.inQuad(t, d, b, c)
	t = t / d
	return c * t * t + b
end

function easing.outQuad(t, d, b, c)
	t = t / d
	return -c * t * (t - 2) + b
end

function easing.inOutQuad(t, d, b, c)
	t = t / d * 2
	if t < 1 then
		return c / 2 * t * t + b
	end
	t = t - 1
	return -c / 2 * (t * (t - 2) - 1) + b
end

-- Cubic

function easing.inCubic(t, d, b, c)
	t = t / d
	return c * t * t * t + b
end

function easing.outCubic(t, d, b, c)
	t = t / d - 1
	return c * (t * t * t + 1) + b
end

function easing.inOutCubic(t, d, b, c)
	t = t / d * 2
	if t < 1 then
		return c / 2 * t * t * t + b
	end
	t = t - 2
	return c / 2 * (t * t * t + 2) + b
end

-- Quartic

function easing.inQuart(t, d, b, c)
	t = t / d
	return c * t * t * t * t + b
end

function easing.outQuart(t, d, b, c)
	t = t / d - 1
	return -c * (t * t * t * t - 1) + b
end

function easing.inOutQuart(t, d, b, c)
	t = t / d * 2
	if t < 1 then
		return c / 2 * t * t * t * t + b
	end
	t = t - 2
	return -c / 2 * (t * t * t * t - 2) + b
end

-- Quintic

function easing.inQuint(t, d, b, c)
	t = t / d
	return c * t * t * t * t * t + b
end

function easing.outQuint(t, d, b, c)
	t = t / d - 1
	return c * (t * t * t * t * t + 1) + b
end

function easing.inOutQuint(t, d, b, c)
	t = t / d * 2
	if t < 1 then
		return c / 2 * t * t * t * t * t + b
	end
	t = t - 2
	return c / 2 * (t * t * t * t * t + 2) + b
end

-- Sine

function easing.inSine(t, d, b, c)
	return -c * cos(t / d * halfPi) + c + b
end

function easing.outSine(t, d, b, c)
	return c * sin(t / d * halfPi) + b
end

function easing.inOutSine(t, d, b, c)
	return -c / 2 * (cos(pi * t / d) - 1) + b
end

-- Exponential: the ends are pinned, since 2^-10 is not quite 0.

function easing.inExpo(t, d, b, c)
	if t == 0 then
		return b
	end
	return c * 2 ^ (10 * (t / d - 1)) + b
end

function easing.outExpo(t, d, b, c)
	if t == d then
		return b + c
	end
	return c * (-(2 ^ (-10 * t / d)) + 1) + b
end

function easing.inOutExpo(t, d, b, c)
	if t == 0 then
		return b
	end
	if t == d then
		return b + c
	end
	t = t / d * 2
	if t < 1 then
		return c / 2 * 2 ^ (10 * (t - 1)) + b
	end
	t = t - 1
	return c / 2 * (-(2 ^ (-10 * t)) + 2) + b
end

-- Circular

function easing.inCirc(t, d, b, c)
	t = t / d
	return -c * (sqrt(1 - t * t) - 1) + b
end

function easing.outCirc(t, d, b, c)
	t = t / d - 1
	return c * sqrt(1 - t * t) + b
end

function easing.inOutCirc(t, d, b, c)
	t = t / d * 2
	if t < 1 then
		return -c / 2 * (sqrt(1 - t * t) - 1) + b
	end
	t = t - 2
	return c / 2 * (sqrt(1 - t * t) + 1) + b
end

-- Elastic: a is the amplitude, p the period.

local function elasticShape(c, a, p)
	if not a or a < abs(c) then
		return c, p / 4
	end
	return a, p / twoPi * asin(c / a)
end

function easing.inElastic(t, d, b, c, a, p)
	if t == 0 then
		return b
	end
	t = t / d
	if t == 1 then
		return b + c
	end
	p = p or d * 0.3
	local s
	a, s = elasticShape(c, a, p)
	t = t - 1
	return -(a * 2 ^ (10 * t) * sin((t * d - s) * twoPi / p)) + b
end

function easing.outElastic(t, d, b, c, a, p)
	if t == 0 then
		return b
	end
	t = t / d
	if t == 1 then
		return b + c
	end
	p = p or d * 0.3
	local s
	a, s = elasticShape(c, a, p)
	return a * 2 ^ (-10 * t) * sin((t * d - s) * twoPi / p) + c + b
end

function easing.inOutElastic(t, d, b, c, a, p)
	if t == 0 then
		return b
	end
	t = t / d * 2
	if t == 2 then
		return b + c
	end
	p = p or d * 0.45
	local s
	a, s = elasticShape(c, a, p)
	t = t - 1
	if t < 0 then
		return -0.5 * (a * 2 ^ (10 * t) * sin((t * d - s) * twoPi / p)) + b
	end
	return a * 2 ^ (-10 * t) * sin((t * d - s) * twoPi / p) * 0.5 + c + b
end

-- Back: s is the overshoot.

local kOvershoot = 1.70158

function easing.inBack(t, d, b, c, s)
	s = s or kOvershoot
	t = t / d
	return c * t * t * ((s + 1) * t - s) + b
end

function easing.outBack(t, d, b, c, s)
	s = s or kOvershoot
	t = t / d - 1
	return c * (t * t * ((s + 1) * t + s) + 1) + b
end

function easing.inOutBack(t, d, b, c, s)
	s = (s or kOvershoot) * 1.525
	t = t / d * 2
	if t < 1 then
		return c / 2 * (t * t * ((s + 1) * t - s)) + b
	end
	t = t - 2
	return c / 2 * (t * t * ((s + 1) * t + s) + 2) + b
end

-- Bounce

function easing.outBounce(t, d, b, c)
	t = t / d
	if t < 1 / 2.75 then
		return c * (7.5625 * t * t) + b
	elseif t < 2 / 2.75 then
		t = t - 1.5 / 2.75
		return c * (7.5625 * t * t + 0.75) + b
	elseif t < 2.5 / 2.75 then
		t = t - 2.25 / 2.75
		return c * (7.5625 * t * t + 0.9375) + b
	end
	t = t - 2.625 / 2.75
	return c * (7.5625 * t * t + 0.984375) + b
end

function easing.inBounce(t, d, b, c)
	return c - easing.outBounce(d - t, d, 0, c) + b
end

function easing.inOutBounce(t, d, b, c)
	if t < d / 2 then
		return easing.inBounce(t * 2, d, 0, c) * 0.5 + b
	end
	return easing.outBounce(t * 2 - d, d, 0, c) * 0.5 + c * 0.5 + b
end

easing.outInQuad = outIn(easing.outQuad, easing.inQuad)
easing.outInCubic = outIn(easing.outCubic, easing.inCubic)
easing.outInQuart = outIn(easing.outQuart, easing.inQuart)
easing.outInQuint = outIn(easing.outQuint, easing.inQuint)
easing.outInSine = outIn(easing.outSine, easing.inSine)
easing.outInExpo = outIn(easing.outExpo, easing.inExpo)
easing.outInCirc = outIn(easing.outCirc, easing.inCirc)
easing.outInElastic = outIn(easing.outElastic, easing.inElastic)
easing.outInBack = outIn(easing.outBack, easing.inBack)
easing.outInBounce = outIn(easing.outBounce, easing.inBounce)

-- Out to start + change at half time and back to start at the end: used for
-- effects that must end where they began (blink).
function easing.continuousLoop(t, d, b, c)
	local f = t / d
	if f <= 0.5 then
		return b + 2 * c * f
	end
	return b + 2 * c * (1 - f)
end

return easing
