-- "hybrid" draws the scene and lays the physics shapes over it: the body's
-- outline sits on its image, inside a moved and turned group too.
local physics = require("physics")
display.setDefault("background", 0.1, 0.1, 0.2)
physics.start()
physics.setDrawMode("hybrid")
local ground = display.newRect(160, 400, 280, 30)
ground:setFillColor(0.3, 0.3, 0.3)
physics.addBody(ground, "static")
local group = display.newGroup()
group.x, group.y = 40, -20
local box = display.newRect(group, 120, 200, 80, 80)
box:setFillColor(0.2, 0.6, 0.9)
box.rotation = 20
physics.addBody(box, "static")
local plain = display.newRect(250, 120, 40, 40) -- drawn, no outline
