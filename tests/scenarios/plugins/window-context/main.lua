-- A native plugin in a window: the context hands it the window, and content
-- points come back in window pixels. The 640x1000 window shows the 320x480
-- content at twice its size, letterboxed 20 pixels from the top.
local example = require("plugin.example")
print("origin", example.contentToWindow(0, 0))
print("corner", example.contentToWindow(320, 480))
print("middle", example.contentToWindow(160, 240))
