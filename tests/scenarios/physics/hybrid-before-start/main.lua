-- "hybrid" draws the scene; without physics.start() there is nothing to lay
-- over it.
local physics = require("physics")
display.setDefault("background", 0.1, 0.1, 0.2)
physics.setDrawMode("hybrid")
local box = display.newRect(160, 240, 100, 100)
box:setFillColor(0.2, 0.6, 0.9)
