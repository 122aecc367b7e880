-- Catches the interruption and goes on: only a second signal ends it.
print("looping")
while true do
    local ok, message = pcall(function() while true do end end)
    print("caught", message)
end
