-- Particle emitters: designer-table corrections, the clamping setters, the
-- state methods, the two position references, and the creation errors.
display.setDefault("background", 0, 0, 0)

local function designer(overrides)
	local t = {
		textureFileName = "dot.png",
		maxParticles = 1,
		particleLifespan = 100,
		duration = -1,
		startParticleSize = 10,
		finishParticleSize = 10,
		startColorRed = 1,
		startColorGreen = 1,
		startColorBlue = 1,
		startColorAlpha = 1,
		finishColorRed = 1,
		finishColorGreen = 1,
		finishColorBlue = 1,
		finishColorAlpha = 1,
		blendFuncSource = 770,
		blendFuncDestination = 771,
	}
	for k, v in pairs(overrides) do
		t[k] = v
	end
	return t
end

-- Corrections of the designer table.
local noMax = display.newEmitter(designer({ maxParticles = false }))
print("no maxParticles", noMax.maxParticles, noMax.particleLifespan)
local negative = display.newEmitter(designer({ maxParticles = -4, particleLifespan = -2 }))
print("negative", negative.maxParticles, negative.particleLifespan,
	string.format("%.6g", negative.emissionRateInParticlesPerSeconds))
local spread = display.newEmitter(designer({ maxParticles = 50, particleLifespan = 2 }))
print("rate", spread.emissionRateInParticlesPerSeconds)

-- Setters.
spread.particleLifespan = 0
spread.emissionRateInParticlesPerSeconds = 0
print("clamped", string.format("%.8g %.8g", spread.particleLifespan,
	spread.emissionRateInParticlesPerSeconds))
spread.gravityx = 12.5
spread.duration = "3"
spread.maxParticles = 99
print("written", spread.gravityx, spread.duration, spread.maxParticles)
print("state", spread.state, type(spread.start), type(spread.stop), type(spread.pause))
spread:pause()
print("state", spread.state)
spread:stop()
print("state", spread.state)
spread:start()
print("state", spread.state)
spread.state = "paused"
print("state", spread.state)
noMax:removeSelf()
negative:removeSelf()
spread:removeSelf()

-- The two references: red stays where it was emitted (world-fixed), blue
-- follows its emitter.
local fixed = display.newEmitter(designer({ startColorGreen = 0, startColorBlue = 0,
	finishColorGreen = 0, finishColorBlue = 0 }))
local relative = display.newEmitter(designer({ absolutePosition = true, startColorRed = 0,
	startColorGreen = 0, finishColorRed = 0, finishColorGreen = 0 }))
print("absolutePosition", fixed.absolutePosition, relative.absolutePosition)
fixed.emissionRateInParticlesPerSeconds = 1000
relative.emissionRateInParticlesPerSeconds = 1000
fixed.x, fixed.y = 10, 10
relative.x, relative.y = 10, 30

-- "rescale" mapping: the quad takes the emitter's scale (green, 20 x 5).
local scaled = display.newEmitter(designer({ emitterMapping = "rescale", startColorRed = 0,
	startColorBlue = 0, finishColorRed = 0, finishColorBlue = 0 }))
scaled.emissionRateInParticlesPerSeconds = 1000
scaled.x, scaled.y = 28, 8
scaled.xScale, scaled.yScale = 2, 0.5

local group = display.newGroup()
local other = display.newGroup()
local inner = display.newEmitter(designer({}))
group:insert(inner)
inner.absolutePosition = group
print("group reference", inner.absolutePosition == group)
inner.absolutePosition = other
print("not a parent", inner.absolutePosition)
inner.absolutePosition = group
group:insert(inner)
other:insert(inner)
print("moved away", inner.absolutePosition)
inner:removeSelf()

-- Relative to a group (yellow): the particle follows the group, not the
-- emitter moving inside it.
local holder = display.newGroup()
local grouped = display.newEmitter(designer({ startColorBlue = 0, finishColorBlue = 0 }))
holder:insert(grouped)
grouped.absolutePosition = holder
grouped.emissionRateInParticlesPerSeconds = 1000
grouped.x, grouped.y = 10, 30

local frame = 0
Runtime:addEventListener("enterFrame", function()
	frame = frame + 1
	if frame == 3 then
		fixed.x = 30
		relative.x = 30
		grouped.x = 20
		holder.y = 3
	end
end)

-- Creation errors.
print(pcall(display.newEmitter, designer({ textureFileName = false })))
print(pcall(display.newEmitter, designer({ textureFileName = "no-such.png" })))
