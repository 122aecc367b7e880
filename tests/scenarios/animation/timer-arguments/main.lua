-- Bad references raise at the caller's line; the message names the type.
local cases = {
    { "cancel", 5 },
    { "cancel", nil },
    { "pause", true },
    { "resume", function() end },
}
for _, case in ipairs(cases) do
    local name, value = case[1], case[2]
    local ok, message = pcall(function()
        timer[name](value)
    end)
    print(name, ok, message)
end
print(pcall(function() timer.performWithDelay("soon", function() end) end))
-- Numeric strings are numbers to Lua's arithmetic.
print(type(timer.performWithDelay("5", function() end)))
