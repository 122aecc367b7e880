-- Analytics rows in services.sqlite3: one per call that sends something.
local ga = require("plugin.gameanalytics")
local fb = require("plugin.firebasetracking")
local events = require("plugin.facebookevents")
local sqlite3 = require("sqlite3")

ga.purchase(1.99, "general", "gems100", "shop") -- before init: one warning, nothing kept
ga.level = nil
ga.init("1.2.3", "GAME-KEY", "GAME-SECRET")
ga.purchase(1.99, "general", "gems100", "shop")
ga.getcurrency("gems", 10.7, "general", "reward")
ga.spendcurrency("gems", 10.7, "general", "booster")
ga.spendcurrency("diamonds", 5, "general", "booster") -- undeclared: refused
ga.interstitialadevent("userWasRewarded", "test", "menu") -- not for interstitials
ga.rewardedadevent("userWasRewarded", "test", "menu")
ga.dimension_two("kitchen")
ga.dimension_two("garage") -- not a declared room
ga.levelstart("world1", "1", "easy")
ga.event("tapped", 0 / 0)

fb.event("early") -- before init: nothing
fb.init()
fb.eventvalue("purchase", 2.5)
fb.eventvalue("purchase", nil, 2.5)
fb.level(3.7)
fb.limit()
fb.event("limited")
fb.senderror("not kept")
fb.init()
fb.event("back")
fb.enablelogging()

events.level(4)
events.tutorial()

timer.performWithDelay(1, function()
  local path = system.pathForFile("services.sqlite3", system.ApplicationSupportDirectory)
  local db = sqlite3.open(path)
  for row in db:nrows("SELECT plugin, event, params FROM events ORDER BY id") do
    print(row.plugin, row.event, row.params)
  end
  db:close()
end)
