local ads = require("ads")
print("ads", ads.name, ads.isStub)
print("init", ads.init("admob", "app-1"))
print("again", ads.init("admob", "app-1"))
print("missing", ads.init())

local analytics = require("analytics")
analytics.init("APP-ID")
analytics.logEvent("started")

local ok, message = pcall(require, "plugin.missing")
print(ok, message:find("no symbol 'luaopen_plugin_missing'", 1, true) ~= nil,
      message:find("Korvel_plugin_missing.so", 1, true) ~= nil)
