Runtime:addEventListener("unhandledError", function() print("not raised for syntax errors") end)
local x = = 1
