local calls = 0
Runtime:addEventListener("unhandledError", function(event)
    calls = calls + 1
    print("unhandledError", calls, event.errorMessage)
    return calls == 1 -- only boolean true counts as handled
end)
Runtime:addEventListener("enterFrame", function(event)
    if event.frame == 1 then
        error("from a listener")
    end
end)
print(pcall(os.execute, "echo should not run"))
error({}) -- an error object that is not a string is still reported
