-- Every plugin module loads without build.settings, with exactly its
-- functions; calls return nothing; no key, secret or user id is printed.
local function names(t)
  local list = {}
  for k, v in pairs(t) do
    if type(v) == "function" then list[#list + 1] = k end
  end
  table.sort(list)
  return table.concat(list, " ")
end

local modules = {
  "applovinMaxAdsLib", "plugin.gameanalytics", "plugin.firebasetracking",
  "plugin.firebaseremoteconfig", "plugin.facebookevents", "plugin.tessarogeneralfuncs",
  "plugin.advertisingId", "plugin.notifications",
}
for _, name in ipairs(modules) do
  local m = require(name)
  print(name, names(m))
end

local att = require("plugin.att")
print("plugin.att", att.name, att.version, att.revision, type(att.status), att.other)
print("request", type(att.request))

local ads = require("applovinMaxAdsLib")
print("before init", ads.applovinMaxAds("isInterstitialAvailable"),
      ads.applovinMaxAds("isRewardedAvailable"))
print("INIT", select("#", ads.applovinMaxAds("INIT", "i-unit", "r-unit", nil, nil, nil, nil, "SECRET-KEY-1")))
print("unknown", select("#", ads.applovinMaxAds("enableLogging")), select("#", ads.applovinMaxAds("EnableLogging")))

local ga = require("plugin.gameanalytics")
print("ga init", select("#", ga.init("1.0", "GAME-KEY-2", "GAME-SECRET-3")))
print("ga userinfo", select("#", ga.userinfo("USER-ID-4", "female")))
local fb = require("plugin.firebasetracking")
print("fb", select("#", fb.init()), select("#", fb.userid("USER-ID-5")))
local events = require("plugin.facebookevents")
print("events", select("#", events.init()), select("#", events.limit("x")),
      select("#", events.activatelogging()))
print("ads init", select("#", ads.applovinMaxAds("init", "i-unit", "r-unit", nil, nil, nil, nil, "SECRET-KEY-6")))
-- A missing or wrong-typed string argument: one warning, nothing sent, no error.
print("bad", pcall(ga.event, nil, 3), pcall(fb.event, {}))
print("ads no command", pcall(ads.applovinMaxAds))
