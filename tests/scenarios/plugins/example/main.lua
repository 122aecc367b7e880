local example = require("plugin.example")
print("library", example.name, example.publisherId, example.version)
print("same module", require("plugin.example") == example)
print("engine build", example.buildString())

Runtime:addEventListener("exampleGreeting", function(event)
    print("greeted", event.who)
    return "hello, " .. event.who
end)
print("greet ->", example.greet("korvel"))

do
    local a, b = example.newCounter(10), example.newCounter()
    print("counters", example.increment(a), example.increment(a), example.increment(b))
end
collectgarbage("collect")
print("collected", example.collected())

print("byteCount", example.byteCount("hello"))
print(pcall(example.increment, {}))

-- Headless there is no native window; content points are window pixels here.
print("context", example.contentToWindow(10, 20))
