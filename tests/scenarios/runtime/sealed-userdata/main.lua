-- No userdata the engine hands to Lua shows its metatable: getmetatable
-- answers false and no metamethod (__gc above all) can be read through the
-- object. The objects below make every kind's metatable; then every
-- metatable in the registry is checked.
local id = network.request("http://127.0.0.1:1/", "GET", function() end)
print("request id metatable:", getmetatable(id))
print("id.__gc:", pcall(function() return id.__gc end))
print("calling it:", (pcall(function() id.__gc(id) end)))
print("cancel:", network.cancel(id))
id = nil
collectgarbage()

local keep = {}
keep[#keep + 1] = display.newRect(10, 10, 20, 20)
keep[#keep + 1] = native.newFont(native.systemFont, 12)
keep[#keep + 1] = native.showAlert("t", "m", { "OK" })
local sqlite3 = require("sqlite3")
local db = sqlite3.open_memory()
db:create_function("twice", 1, function(ctx, x) keep[#keep + 1] = ctx; ctx:result_number(x * 2) end)
for row in db:nrows("SELECT twice(2) AS v") do print("sqlite:", row.v) end
local stmt = db:prepare("SELECT 1")
keep[#keep + 1] = db
keep[#keep + 1] = stmt
keep[#keep + 1] = media.newRecording()
keep[#keep + 1] = require("plugin.notifications").scheduleNotification(60, { alert = "x" })
keep[#keep + 1] = graphics.newImageSheet("sheet.png", { width = 4, height = 4, numFrames = 2 })
local physics = require("physics")
physics.start()
local a, b = display.newRect(0, 0, 10, 10), display.newRect(40, 0, 10, 10)
physics.addBody(a, "static")
physics.addBody(b)
keep[#keep + 1] = physics.newJoint("distance", a, b, 5, 5, 45, 5)
require("plugin.advertisingId")
require("plugin.gameanalytics")
require("plugin.notifications")
require("plugin.att")

for _, object in ipairs(keep) do
  local u = type(object) == "table" and rawget(object, "_proxy") or object
  if type(u) == "userdata" and getmetatable(u) ~= false then
    print("open:", tostring(u))
  end
end

-- Metatables of the Debian modules, kept as Debian ships them (their own Lua
-- code reads them, as re does lpeg's).
local debian = { ["FILE*"] = true, ["lpeg-pattern"] = true, ["directory metatable"] = true,
  ["lock metatable"] = true }
local open = {}
for name, mt in pairs(debug.getregistry()) do
  if type(name) == "string" and type(mt) == "table" and not debian[name]
      and (rawget(mt, "__gc") or rawget(mt, "__index")) and not name:find("^_")
      and (rawget(mt, "__metatable") == nil or rawget(mt, "__index") == mt) then
    open[#open + 1] = name
  end
end
table.sort(open)
print("open metatables:", #open, table.concat(open, " "))
native.requestExit()
