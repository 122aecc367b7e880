-- Test ad cards drawn over the whole surface: an interstitial's "Learn more"
-- button clicks and its close button closes it, then a rewarded video fills
-- its bar over five seconds (the screenshot, at 30 frames a second, is
-- taken halfway) and rewards.
-- While a card is up the scene hears no touch; after it, it does.
local ads = require("applovinMaxAdsLib").applovinMaxAds
local frame = 0
Runtime:addEventListener("enterFrame", function() frame = frame + 1 end)
display.newRect(160, 240, 320, 480):setFillColor(0.2, 0.5, 0.3)
Runtime:addEventListener("touch", function(e)
  if e.phase == "began" then print(frame, "the scene heard a touch") end
end)

local shown = false
Runtime:addEventListener("InterstitialVideoEvent", function(e)
  print(frame, e.name, e.status)
  if e.status == "onAvailable" and not shown then
    shown = true
    ads("showInterstitialVideo")
  elseif e.status == "onHide" then
    ads("showRewardedVideo")
  end
end)
Runtime:addEventListener("RewardedVideoEvent", function(e)
  print(frame, e.name, e.status)
end)
ads("init", "inter-unit", "reward-unit", nil, nil, nil, nil, "sdk-key")
