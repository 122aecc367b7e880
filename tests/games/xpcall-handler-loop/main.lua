-- The message handler itself never returns.
print("looping")
while true do
    xpcall(function() error("boom") end, function() while true do end end)
end
