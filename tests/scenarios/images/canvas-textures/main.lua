-- Canvas textures: keys, objects drawn over the background, the five ways
-- to invalidate, anchors, release, and sizes that are refused or clamped.
-- Content is 200x200 on 400x400 pixels.
display.setDefault("background", 0.2, 0.2, 0.2)
display.setDefault("magTextureFilter", "nearest")

local tex = graphics.newTexture({ type = "canvas", width = 100, height = 100 })
print("keys", tex.type, tex.filename, tex.width, tex.height, tex.pixelWidth, tex.pixelHeight,
	tex.anchorX, tex.anchorY, tex.cache.numChildren)
local mask = graphics.newTexture({ type = "maskCanvas", pixelWidth = 256, pixelHeight = 64 })
print("mask", mask.type, mask.filename, mask.width, mask.height, mask.pixelWidth, mask.pixelHeight)
tex.width = "10"
tex.height = 0 / 0
print("not numbers", tex.width, tex.height)

local draw = tex.draw

-- The canvas shown by an image 100x100 centred at (60, 60).
local image = display.newImageRect(tex.filename, tex.baseDir, 100, 100)
image.x, image.y = 60, 60

-- Squares 30 wide at the centres of the canvas quadrants; the point E at
-- the canvas centre is never covered.
local function square(x, y, r, g, b)
	local s = display.newRect(x, y, 30, 30)
	s:setFillColor(r, g, b)
	tex:draw(s)
	return s
end

local points = { A = { 35, 35 }, B = { 85, 85 }, C = { 85, 35 }, D = { 35, 85 }, E = { 60, 60 } }
local function show(label)
	local line = { label }
	for _, name in ipairs({ "A", "B", "C", "D", "E" }) do
		display.colorSample(points[name][1], points[name][2], function(e)
			line[#line + 1] = string.format("%s=%d,%d,%d", name, e.r * 255 + 0.5, e.g * 255 + 0.5,
				e.b * 255 + 0.5)
		end)
	end
	print(table.concat(line, " "), "cache", tex.cache and tex.cache.numChildren)
end

-- The first update clears to the background: green top-left, upright.
tex:setBackground(1, 0, 0)
square(-25, -25, 0, 1, 0)
tex:invalidate()
show("first")

-- No argument: the new square over what is there, no clear.
tex:setBackground(0, 0, 1)
square(25, 25, 1, 1, 0)
tex:invalidate()
show("none")

-- accumulate false: cleared, only the new square drawn.
square(-25, 25, 1, 0, 1)
tex:invalidate({ accumulate = false })
show("accumulate false")

-- source cache, accumulate true: the whole cache over the blue, no clear.
tex:setBackground(1, 1, 1)
tex:invalidate({ source = "cache", accumulate = true })
show("cache accumulate")

-- "cache": cleared to white, the whole cache with the new cyan square.
square(25, -25, 0, 1, 1)
tex:invalidate("cache", "ignored")
show("cache")

-- source cache: cleared to black, everything again.
tex:setBackground(0, 0, 0)
tex:invalidate({ source = "cache", accumulate = 7 })
show("source cache")

-- Anchors 0.5: the content rectangle spans (-100, -100) to (0, 0), so the
-- top-left square now sits in the bottom-right quadrant.
tex.anchorX, tex.anchorY = 0.5, 0.5
tex:invalidate("cache")
show("anchored")

-- Released: the image keeps showing it; the object reads nil.
tex:releaseSelf()
print("released", tex.type, tex.filename, tex.width, tex.pixelWidth, tex.cache, tex.invalidate,
	tex.anchorX)
show("after release")

-- Sizes.
print("no size", graphics.newTexture({ type = "canvas" }))
print("zero", graphics.newTexture({ type = "canvas", width = 0, height = 10 }))
print("nan", graphics.newTexture({ type = "canvas", width = 0 / 0, height = 10 }))
print("text", graphics.newTexture({ type = "canvas", width = "10", height = 10 }))
local thin = graphics.newTexture({ type = "canvas", width = 0.25, height = 10 })
print("thin", thin.filename, thin.width, thin.pixelWidth, thin.pixelHeight)
local huge = graphics.newTexture({ type = "canvas", width = 1e9, height = 20 })
print("huge", huge.filename, huge.width, huge.pixelWidth, huge.pixelHeight)
local given = graphics.newTexture({ type = "canvas", width = 50, height = 50, pixelWidth = 1e12 })
print("given", given.width, given.pixelWidth, given.pixelHeight)
print(pcall(draw, tex, "x"))
print(pcall(given.draw, given, "x"))
print(pcall(given.draw, given, given.cache))
