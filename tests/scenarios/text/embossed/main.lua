-- Embossed text on grey: dark text gets a strong white highlight below right
-- and a faint shadow above left; explicit emboss colours (red highlight,
-- blue shadow) stay when the text colour changes.
display.setDefault("background", 0.5, 0.5, 0.5)
local e = display.newEmbossedText("Embossed", 80, 20, nil, 24)
e:setFillColor(0.2, 0.2, 0.2)
local f = display.newEmbossedText({text = "Coloured", x = 80, y = 60, fontSize = 24})
f:setEmbossColor({highlight = {r = 1, g = 0, b = 0}, shadow = {r = 0, g = 0, b = 1}})
f.fill.a = 1 -- reading the fill leaves the emboss colours alone
-- Each read of a method makes a new function.
print(e.setText == e.setText, e.setEmbossColor ~= nil)
e:setText("Embossed!")
e:setSize(24)
print(e.text, e.size)
