-- On a screen twice the content size, text renders at the pixel size (sharp,
-- twice the font size) while its object keeps content-unit sizes; a box
-- width is doubled for wrapping, here right-aligned.
display.setDefault("background", 0.1, 0.1, 0.3)
local t = display.newText("Hello, Korvel", 40, 15, nil, 10)
print(t.size, t.width, t.height, t.baselineOffset, display.contentScaleX)
local p = display.newText({text = "Wrapped text in a box", x = 40, y = 42, width = 60,
                           fontSize = 8, align = "right"})
print(p.width, p.height)
