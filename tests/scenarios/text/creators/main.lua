-- display.newText's two argument forms, their errors and warnings, and the
-- text properties.
local function try(f, ...)
    local ok, err = pcall(f, ...)
    print(ok and "ok" or err)
end

-- Positional: a width without a height is an error naming the height.
try(display.newText, "a", 0, 0, 100)
try(display.newText, "a", 0, 0, 100, "x")
try(display.newText)

-- Option table: text is required, numbers count as text; wrong field types
-- warn and take their defaults.
try(display.newText, {})
try(display.newText, {text = {}})
local five = display.newText({text = 5})
print(five.text, five.size)
local odd = display.newText({text = "odd", x = "1", width = true, align = 3, fontSize = "big",
                             parent = 7})
print(odd.x, odd.width > 0)

-- A parent group, positionally and in the options.
local group = display.newGroup()
local a = display.newText(group, "in group", 10, 10)
local b = display.newText({parent = group, text = "also"})
print(group.numChildren, a.parent == group, b.parent == group)

-- Properties: text and size render again and resize; size 0 is the
-- standard size; setTextColor is the fill colour method.
local t = display.newText("Hi", 0, 0, native and native.systemFont, 20)
local w, h = t.width, t.height
t.text = "Hi there"
print(t.text, t.width > w, t.height == h)
t.size = 40
print(t.size, t.height > h)
t.size = 0
print(t.size)
t.text = 12
print(t.text, type(t.text))
t.text = ""
print(t.text == "", t.width > 0, t.height > 0)
print(t.setTextColor == t.setFillColor, t.setMask)

-- A font that is nowhere: warning, and the system font at the size asked.
local missing = display.newText("x", 0, 0, "NoSuchFont", 30)
print(missing.size)

-- Text with a line break and no box is measured as lines.
local one = display.newText("line", 0, 0, nil, 20)
local two = display.newText("line\nline", 0, 0, nil, 20)
print(two.height == 2 * one.height, two.width >= one.width)
