-- Sprites over a strip of ten 4x4 frames (red, green, blue, yellow, magenta,
-- cyan, white, dark red, dark green, dark blue), on the 60 fps fixed clock.
display.setDefault("magTextureFilter", "nearest")
local sheet = graphics.newImageSheet("strip.png", { width = 4, height = 4, numFrames = 10 })

local function now()
	return math.floor(system.getTimer() + 0.5)
end

local function watch(name, sprite, limit)
	local count = 0
	sprite:addEventListener("sprite", function(event)
		count = count + 1
		if count <= limit then
			print(now(), name, event.phase, event.target.frame, event.target == sprite)
		end
	end)
end

-- A timed sequence played once: began, next at 100 and 200, ended at 300 on frame 4.
local once = display.newSprite(sheet, { name = "once", start = 1, count = 4, time = 400, loopCount = 1 })
watch("once", once, 10)
once:play()

-- Bounce, one frame per update: 1, 2, 3, 2, 1, 2, ...
local bounce = display.newSprite(sheet, { frames = { 1, 2, 3 }, loopDirection = "bounce" })
watch("bounce", bounce, 7)
bounce:play()

-- Per-frame durations 50, 0 (raised to 1), 200: the last one holds for the rest.
local timed = display.newSprite(sheet, { { name = "timed", start = 1, count = 5, time = { 50, 0, 200 } } })
local shown = timed.frame
print(now(), "timed", shown)
timed:play()

-- Paused at 250 ms, resumed at 600 ms: it goes on from 250 ms of its own time.
local paused = display.newSprite(sheet, { name = "paused", start = 1, count = 10, time = 1000 })
local pausedShown = paused.frame
paused:play()

-- Scaled up for the screenshot: frame 7 (white) at the end.
local big = display.newSprite(sheet, { name = "big", frames = { 5, 6, 7 }, time = 300, loopCount = 1 })
big.x, big.y = 50, 50
big:scale(20, 20)
big:play()

Runtime:addEventListener("enterFrame", function()
	local t = now()
	if timed.frame ~= shown then
		shown = timed.frame
		print(t, "timed", shown)
	end
	if paused.frame ~= pausedShown then
		pausedShown = paused.frame
		print(t, "paused", pausedShown, paused.isPlaying)
	end
	if t == 250 then
		paused:pause()
		print(t, "pause", paused.frame, paused.isPlaying)
	elseif t == 600 then
		paused:play()
		print(t, "resume", paused.frame, paused.isPlaying)
	end
end)

-- Properties and their warnings.
local props = display.newSprite(sheet, {
	{ name = "walk", start = 1, count = 10 },
	{ name = "run", frames = { 3, 4 }, time = 100 },
})
props.isVisible = false
props.timeScale = 0
print("timeScale", props.timeScale, props.timeScale == 0.05)
props.timeScale = 2
print("timeScale", props.timeScale, props.timeScale == 0.05)
props:setFrame(99)
print("frame", props.frame, props.numFrames, props.sequence, props.isPlaying)
props:setFrame(0)
print("frame", props.frame)
props.frame = 3
print("frame write ignored", props.frame)
props:setSequence("run")
print("sequence", props.sequence, props.numFrames, props.frame)
props:setSequence("nope")
print("unknown keeps", props.sequence)
props:play()
props:setSequence("run")
print("restarted", props.isPlaying, props.frame)
print("methods", type(props.play), props.play == once.play, props.timeScale == 2)

-- Scales far apart keep the sprite's clock in range; an infinite one is refused.
props:play()
for _, s in ipairs({ 1e300, 0.05, math.huge, 1e-300, 1e300, 20 }) do
    props.timeScale = s
end
print("scales", props.timeScale, props.isPlaying)
props:pause()
props.timeScale = 1e300
props.timeScale = 0.05
props:play()
print("paused scales", props.timeScale, props.isPlaying)
props.timeScale = 2

-- Bad input: logged errors give nil, refused sequences leave the sprite without.
print(pcall(display.newSprite, "sheet", {}))
print("no table", display.newSprite(sheet, 5))
local empty = graphics.newImageSheet("strip.png", {})
print("no frames", display.newSprite(empty, { start = 1, count = 2 }))
local none = display.newSprite(sheet, { frames = {} })
print("empty frames", none.numFrames, none.sequence)
local far = display.newSprite(sheet, { { name = "far", start = 40000, count = 2 }, { name = "wide", frames = { 1, 70000 } } })
print("refused", far.numFrames, far.sequence)
local loose = display.newSprite(sheet, { name = "loose", start = 1, count = 3, time = {} })
print("empty time", loose.numFrames)
none:removeSelf()
far:removeSelf()

-- An image from a sheet without frames: a logged error and nil.
print("sheet images", display.newImage(empty, 1), display.newImageRect(empty, 1, 4, 4))
