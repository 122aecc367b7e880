-- "Hello, Korvel" in the system font, white on dark blue, and a yellow
-- centred paragraph wrapped in a 120-wide box from the option table form.
display.setDefault("background", 0.1, 0.1, 0.3)

local hello = display.newText("Hello, Korvel", 80, 24, native and native.systemFont, 20)
print(hello.text, hello.size, hello.width, hello.height, hello.baselineOffset)

local para = display.newText({
    text = "Text wraps inside its box",
    x = 80, y = 80, width = 120, fontSize = 16, align = "center",
})
para:setTextColor(1, 1, 0)
print(para.width, para.height)
