-- A second "init" without a banner unit takes the shown banner off the
-- screen: touches where it stood reach the scene, and "showBanner" has no
-- banner to show any more.
local ads = require("applovinMaxAdsLib").applovinMaxAds
local frame = 0
display.newRect(160, 240, 320, 480):setFillColor(0.3, 0.3, 0.6)
Runtime:addEventListener("touch", function(e)
  if e.phase == "began" then print(frame, "the scene heard a touch at", e.x, e.y) end
end)
Runtime:addEventListener("BannerEvent", function(e) print(frame, e.name, e.status) end)
Runtime:addEventListener("enterFrame", function()
  frame = frame + 1
  if frame == 3 then
    ads("showBanner")
  elseif frame == 40 then
    print(frame, "init again, no banner unit")
    ads("init", "inter-2", "reward-2", nil, nil, nil, nil, "sdk-key")
  elseif frame == 60 then
    ads("showBanner")
  end
end)
ads("init", "inter-unit", "reward-unit", "banner-unit", nil, nil, nil, "sdk-key")
