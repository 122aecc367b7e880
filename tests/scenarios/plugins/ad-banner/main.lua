-- The test banner: a strip at the bottom of a phone screen, shown once it
-- loaded. A touch on it is "didClickAd" and never reaches the scene; touches
-- beside it do; after hideBanner the scene hears touches where it stood.
local ads = require("applovinMaxAdsLib").applovinMaxAds
local frame = 0
display.newRect(160, 240, 320, 480):setFillColor(0.3, 0.3, 0.6)
display.newText("Game", 160, 200, native.systemFont, 24)
Runtime:addEventListener("touch", function(e)
  if e.phase == "began" then print(frame, "the scene heard a touch at", e.x, e.y) end
end)
Runtime:addEventListener("BannerEvent", function(e) print(frame, e.name, e.status) end)
Runtime:addEventListener("enterFrame", function()
  frame = frame + 1
  if frame == 3 then
    ads("showBanner")
  elseif frame == 80 then
    ads("hideBanner")
  end
end)
ads("init", "inter-unit", "reward-unit", "banner-unit", nil, nil, nil, "sdk-key")
