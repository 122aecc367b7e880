-- The ads library: one provider per ad network, chosen by ads.init.
local lib = require("KorvelProviderLibrary").new({ name = "ads", kind = "ad network" })

function lib.init(providerName, appId, listener)
    return lib._initProvider(providerName, appId, listener)
end

return lib
