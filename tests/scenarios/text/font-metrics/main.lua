-- Font metrics in content units, measured at the size the screen shows.
local m = graphics.getFontMetrics(native.systemFont, 20)
local keys = {}
for k in pairs(m) do
	keys[#keys + 1] = k
end
table.sort(keys)
print("keys", table.concat(keys, " "))
print("metrics", m.ascent, m.descent, m.leading, m.height)
print("height", m.height == m.ascent - m.descent, m.ascent > 0, m.descent < 0)
local bold = graphics.getFontMetrics(native.systemFontBold, 40)
print("double size", math.abs(bold.height - 2 * m.height) <= 1)
print("default", graphics.getFontMetrics(nil, 20) ~= nil)
