local att = require("plugin.att")
local id = require("plugin.advertisingId")
att.request(function(e)
  local adId = id.getAdvertisingId()
  print(e.name, e.status, att.status, #adId, adId ~= "00000000-0000-0000-0000-000000000000",
        adId == id.getAdvertisingId(), id.isTrackingEnabled())
  att.request(function(e2) print("determined", e2.status) end)
end)
