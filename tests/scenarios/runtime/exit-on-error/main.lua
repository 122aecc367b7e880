Runtime:addEventListener("unhandledError", function(event)
    print("handled, but exitOnError ends the game anyway")
    return true
end)
error("fatal")
