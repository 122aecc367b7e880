local function A(e) print("A") end
local function B(e) print("B"); Runtime:removeEventListener("custom", A) end
local T = { custom = function(self, e) print("T", e.name) return "handled" end }
Runtime:addEventListener("custom", A)
Runtime:addEventListener("custom", B)
Runtime:addEventListener("custom", T)
print("dispatch 1 ->", Runtime:dispatchEvent({ name = "custom" }))
print("dispatch 2 ->", Runtime:dispatchEvent({ name = "custom" }))
print("nobody listens ->", Runtime:dispatchEvent({ name = "nobody" }))
print(pcall(Runtime.addEventListener, Runtime, "custom", nil))
print(Runtime:hasEventListener("custom", B), Runtime:hasEventListener("custom", A))
