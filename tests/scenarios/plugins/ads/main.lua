-- Test ads on the fixed clock: both ads load; a shown interstitial is
-- closed and reloads; then a rewarded video plays to its reward; banners
-- stay silent without a banner unit.
local ads = require("applovinMaxAdsLib").applovinMaxAds
local t0
local function now() return string.format("%.2f", (system.getTimer() - t0) / 1000) end
local step = 0

Runtime:addEventListener("InterstitialVideoEvent", function(e)
  print(now(), e.name, e.status, e.error, ads("isInterstitialAvailable"))
  if e.status == "onAvailable" and step == 0 then
    step = 1
    ads("showInterstitialVideo")
  elseif e.status == "onHide" then
    ads("showRewardedVideo")
  end
end)
Runtime:addEventListener("RewardedVideoEvent", function(e)
  print(now(), e.name, e.status, e.error, ads("isRewardedAvailable"))
end)
Runtime:addEventListener("BannerEvent", function(e) print("banner!", e.status) end)

t0 = system.getTimer()
ads("init", "inter-unit", "reward-unit", nil, nil, nil, nil, "sdk-key")
ads("showBanner")
ads("hideBanner")
print("right after init", ads("isInterstitialAvailable"), ads("isRewardedAvailable"))
