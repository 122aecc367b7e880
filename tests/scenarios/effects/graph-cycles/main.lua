-- A graph effect naming itself, two naming each other and a chain deeper
-- than a graph may go are refused with their reasons when assigned; an
-- effect that exists is never reported missing.
local function define(name, nodes, output)
  print("define " .. name, graphics.defineEffect({ category = "filter", name = name,
    graph = { nodes = nodes, output = output } }))
end
define("rec", { a = { effect = "filter.custom.rec", input1 = "paint1" } }, "a")
define("ping", { a = { effect = "filter.custom.pong", input1 = "paint1" } }, "a")
define("pong", { a = { effect = "filter.custom.ping", input1 = "paint1" } }, "a")
define("loop", { a = { effect = "filter.invert", input1 = "b" },
  b = { effect = "filter.invert", input1 = "a" } }, "a")
local function chain(n)
  local nodes, previous = {}, "paint1"
  for i = 1, n do
    nodes["n" .. i] = { effect = "filter.invert", input1 = previous }
    previous = "n" .. i
  end
  return nodes, previous
end
define("chain32", chain(32))
define("chain40", chain(40))
define("outer", { a = { effect = "filter.custom.chain32", input1 = "paint1" } }, "a")

local r = display.newRect(50, 50, 20, 20)
for _, name in ipairs({ "rec", "ping", "loop", "chain32", "chain40", "outer", "nothing" }) do
  r.fill.effect = "filter.custom." .. name
  print(name, r.fill.effect ~= nil)
end
