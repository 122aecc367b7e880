-- Seven scripted interstitial failures retry after 2, 4, 8, 16, 32, 64 and
-- 64 s; a success resets the count, so the next failure waits 2 s again.
-- The rewarded ad fails once on its own counter.
local ads = require("applovinMaxAdsLib").applovinMaxAds
local last = {}
local function listener(e)
  local t = system.getTimer() / 1000
  local gap = last[e.name] and string.format("%.1f", t - last[e.name]) or "-"
  last[e.name] = t
  print(e.name, e.status, e.error, gap)
  if e.name == "InterstitialVideoEvent" and e.status == "onAvailable" and not again then
    again = true
    ads("showInterstitialVideo")
  end
end
Runtime:addEventListener("InterstitialVideoEvent", listener)
Runtime:addEventListener("RewardedVideoEvent", listener)
ads("init", "i", "r", nil, nil, nil, nil, "key")
