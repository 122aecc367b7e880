-- The analytics library: one provider per analytics service, chosen by analytics.init.
local lib = require("KorvelProviderLibrary").new({ name = "analytics", kind = "analytics service" })

function lib.init(providerName, appId, ...)
    if appId == nil and providerName ~= nil then
        -- One argument: it is the app id of the default service.
        appId, providerName = providerName, "flurry"
    end
    return lib._initProvider(providerName, appId, ...)
end

return lib
