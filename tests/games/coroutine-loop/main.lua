-- The loop runs inside a coroutine: the interruption reaches it there.
print("looping")
coroutine.wrap(function() while true do end end)()
