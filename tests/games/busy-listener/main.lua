Runtime:addEventListener("enterFrame", function()
    print("looping")
    while true do end
end)
