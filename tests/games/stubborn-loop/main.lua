-- Catches the interruption and tries to go on: it meets it again at once.
print("looping")
while true do
    local ok, message = pcall(function() while true do end end)
    print("caught", message)
end
