-- Shader effects chosen and tuned from Lua on shape fills: parameters read
-- and written by name, nodes of a multi-pass effect, unknown names, blend
-- modes, and what a generator draws.
display.setDefault("background", 0.2, 0.2, 0.2)

local board = display.newRect(30, 30, 40, 40)
board.fill.effect = "generator.checkerboard"
local effect = board.fill.effect
print("defaults", effect.xStep, effect.yStep, table.concat(effect.color1, ","))
effect.color1 = { 0, 1, 0, 1 }
effect.color2 = { 0, 0, 1 }
effect.xStep = 2
effect.yStep = 2
print("set", effect.xStep, table.concat(effect.color1, ","), table.concat(effect.color2, ","))
print("same userdata", board.fill.effect == effect)
print("unknown", effect.nothing)

local gradient = display.newRect(90, 30, 40, 40)
gradient.fill.effect = "generator.linearGradient"
gradient.fill.effect.color1 = { 1, 1, 0, 1 }
gradient.fill.effect.position2 = { 1, 0 }

local blurred = display.newRect(30, 90, 40, 40)
blurred.fill.effect = "filter.blurGaussian"
local blur = blurred.fill.effect
blur.horizontal.blurSize = 8
print("nodes", blur.horizontal.blurSize, blur.vertical.sigma, blur.paint1, blur.nothing)
blurred.fill.effect = "filter.noSuchEffect"
print("removed", blurred.fill.effect, blur.horizontal)
blurred:setFillColor(1, 0.5, 0)

local added = display.newRect(90, 90, 40, 40)
added:setFillColor(0, 0, 1, 0.5)
print("blend", added.fill.blendMode)
added.fill.blendMode = "add"
print("blend", added.fill.blendMode)
added.fill.effect = "filter.color"
added.fill.effect = nil
print("effect", added.fill.effect)

-- An effect on a plain colour fill reads a white texture: inverted white is
-- black, whatever was drawn before it.
local inverted = display.newRect(30, 140, 40, 20)
inverted:setFillColor(1, 0, 0)
inverted.fill.effect = "filter.invert"
local grey = display.newRect(90, 140, 40, 20)
grey:setFillColor(0, 1, 0)
grey.fill.effect = "filter.grayscale"
