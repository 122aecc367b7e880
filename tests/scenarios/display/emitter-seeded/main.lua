-- The emitter draws from the same generator as math.random: a seed and the
-- fixed step repeat a run particle for particle. A hidden emitter does not
-- advance: shown at frame 5, its first update comes then, so its short-lived
-- particle (0.1 s) is still there at frame 6 (had it run while hidden, the
-- particle would be gone and its 0.05 s of emission over).
display.setDefault("background", 0, 0, 0)
math.randomseed(2024)

local emitter = display.newEmitter({
	textureFileName = "dot.png",
	maxParticles = 12,
	particleLifespan = 10,
	duration = -1,
	sourcePositionVariancex = 25,
	sourcePositionVariancey = 25,
	startParticleSize = 3,
	finishParticleSize = 3,
	startColorRed = 1, startColorGreen = 1, startColorBlue = 1, startColorAlpha = 1,
	startColorVarianceRed = 1, startColorVarianceGreen = 1, startColorVarianceBlue = 1,
	finishColorRed = 1, finishColorGreen = 1, finishColorBlue = 1, finishColorAlpha = 1,
	blendFuncSource = 770,
	blendFuncDestination = 771,
})
emitter.x, emitter.y = 30, 30
emitter.emissionRateInParticlesPerSeconds = 100

local hidden = display.newEmitter({
	textureFileName = "dot.png", maxParticles = 1, particleLifespan = 0.1, duration = 0.05,
	startParticleSize = 16, finishParticleSize = 16, startColorRed = 1, startColorAlpha = 1,
	finishColorRed = 1, finishColorAlpha = 1, blendFuncSource = 770, blendFuncDestination = 771,
})
hidden.emissionRateInParticlesPerSeconds = 1000
hidden.x, hidden.y = 30, 30
hidden.isVisible = false

local frame = 0
Runtime:addEventListener("enterFrame", function()
	frame = frame + 1
	if frame == 5 then
		hidden.isVisible = true
	end
	if frame == 6 then
		-- The generator has moved on by the emitted particles' draws.
		print("next random", math.random(1000000))
	end
end)
