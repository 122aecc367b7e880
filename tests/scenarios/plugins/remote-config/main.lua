local rc = require("plugin.firebaseremoteconfig")
print("before", rc.getNumber("lives"), rc.getString("title"), rc.getBoolean("sale"))
rc.init("Debug")
rc.init("debug")
local function show(when)
  print(when, rc.getNumber("lives"), rc.getNumber("debt"), rc.getString("title"),
        rc.getBoolean("sale"), rc.getBoolean("count"), rc.getString("missing") == "",
        rc.getNumber("missing"), rc.getBoolean("missing"), rc.getString({}))
end
show("defaults")
timer.performWithDelay(1, function() show("fetched") end)
