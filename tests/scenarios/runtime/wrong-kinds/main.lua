-- Values of the wrong kind where the engine reads back its own objects: a
-- foreign self, a foreign "_proxy", another kind of userdata. Each is refused
-- with an error (or ignored as a removed object would be), never read as the
-- engine's own.
local function try(label, f)
    local ok, message = pcall(f)
    print(label, ok, ok and "" or tostring(message):gsub("^.-:%d+: ", ""))
end

local physics = require("physics")
local sqlite3 = require("sqlite3")
physics.start()
local a = display.newRect(100, 100, 20, 20)
local b = display.newRect(130, 100, 20, 20)
physics.addBody(a)
physics.addBody(b)
local joint = physics.newJoint("pivot", a, b, 115, 100)
try("joint foreign self", function() return joint.getAnchorA(io.stdout) end)
try("joint own self", function() return joint:getAnchorA() ~= nil end)

local stage = display.getCurrentStage()
try("setFocus rect self", function() stage.setFocus(display.newRect(0, 0, 5, 5), nil) end)
try("setFocus group self", function() stage.setFocus(display.newGroup(), nil) end)
try("setFocus stage", function() stage:setFocus(nil) end)

local r = display.newRect(0, 0, 10, 10)
try("translate foreign proxy", function() r.translate({ _proxy = io.stdout }, 1, 1) end)
print("x kept", r.x)
r._proxy = sqlite3.open_memory()
try("read through foreign proxy", function() return r.x end)

-- Userdata given the proxies' metatable through the debug library are not
-- proxies either: a block of no bytes and a file are read as no object, and
-- collecting the block frees nothing of ours.
local own = display.newRect(0, 0, 10, 10)
local proxyMeta = debug.getmetatable(own._proxy)
local fileMeta = debug.getmetatable(io.stdout)
for _, forged in ipairs({ newproxy(), io.stdout }) do
    debug.setmetatable(forged, proxyMeta)
    local t = setmetatable({ _proxy = forged }, getmetatable(own))
    try("write through forged proxy", function() t.x = 5; return t.x end)
    print("forged", type(forged), rawget(t, "x"), t.x, pcall(own.translate, t, 1, 1))
end
debug.setmetatable(io.stdout, fileMeta)
collectgarbage()
own.x = 7
print("own kept", own.x, own._lastChange)

-- A snapshot's group belongs to the snapshot: no new group takes it.
local s = display.newSnapshot(32, 32)
local g = display.newGroup(s.group)
print("snapshot group kept", s.group.parent == nil, g.numChildren)

-- NaN never becomes a colour byte; a name with a NUL is not its prefix.
local p = display.newRect(50, 50, 10, 10)
p.fill.a = 0 / 0
print("alpha from NaN", p.fill.a)
p.fill.r = 0.5
p.fill["r\0b"] = 1
print("red kept", string.format("%.3f", p.fill.r), p.fill["r\0b"])

-- sqlite3 functions: a result that is not a finite number is refused, a
-- huge one saturates.
local db = sqlite3.open_memory()
local current
db:create_function("f", 0, function(ctx)
    local ok, message = pcall(ctx.result_int, ctx, current)
    if not ok then ctx:result_text((tostring(message):gsub("^.-:%d+: ", ""))) end
end)
for _, v in ipairs({ 0 / 0, 1 / 0, 1e300, 42 }) do
    current = v
    for row in db:nrows("select f() as v") do
        print("result_int", row.v)
    end
end

-- Counts for lpeg and socket.skip are bounded.
local lpeg = require("lpeg")
for _, n in ipairs({ 2 ^ 31, -2 ^ 31, 1e9 }) do
    try("lpeg.P", function() return lpeg.P(n) end)
    try("lpeg.C", function() return lpeg.C(n) end)
end
try("lpeg.P(3)", function() return lpeg.match(lpeg.P(3), "abcd") end)
try("pattern ^ huge", function() return lpeg.P("a") ^ 2 ^ 31 end)
local socket = require("socket")
try("socket.skip(-1e5)", function() return socket.skip(-1e5, 1, 2) end)
try("socket.skip(1e18)", function() return socket.skip(1e18, 1, 2) end)
print("socket.skip(1)", socket.skip(1, "a", "b", "c"))

-- Checks: a removed snapshot with its group elsewhere refused; frames go on.
s:removeSelf()
timer.performWithDelay(1, function() print("next frame") end)

-- Argument errors free what the call had taken (the leak checker of the
-- sanitizer build watches this run).
local example = require("plugin.example")
try("newCounter(\"x\")", function() return example.newCounter("x") end)
try("newTexture({})", function() return example.newTexture({}) end)
local cyclic = {}
cyclic.self = cyclic
try("scheduleNotification", function()
    return require("plugin.notifications").scheduleNotification(60, { badge = "x", custom = cyclic })
end)

-- A body's object keeps a position the body can follow; a snapshot beyond
-- the largest texture is refused.
local body = display.newRect(200, 200, 10, 10)
physics.addBody(body)
body.x = 0 / 0
body.rotation = 1 / 0
print("body position", body.x, body.y, body.rotation)
try("huge snapshot", function() return display.newSnapshot(1e5, 1e5) end)
