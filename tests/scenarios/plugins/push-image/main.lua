-- A plugin's 2x2 pixels (red, green / blue, half-transparent white) as an
-- image object; no pixels push nothing.
display.setDefault("magTextureFilter", "nearest")
display.setDefault("background", 0, 0, 0)
local example = require("plugin.example")
local image = example.pushImage(true)
print("image", type(image), image.width, image.height, image.parent == display.getCurrentStage())
image.x, image.y = 50, 50
image:scale(40, 40)
local function sample(x, y)
	display.colorSample(x, y, function(event)
		print(x, y, event.r, event.g, string.format("%.2f %.2f", event.b, event.a))
	end)
end
sample(30, 30)
sample(70, 30)
sample(30, 70)
sample(70, 70)
print("no pixels", example.pushImage(false))
