-- The ads provider that stands in where no ad network is available.
local Provider = require("KorvelProvider")
local Stub = Provider:newClass("KorvelProvider.ads")

Stub.isStub = true
Stub.testAppId = "No_TestAppId_Exists"

local function unavailable()
    print("WARNING: The 'ads' library is not available on this platform.")
end

Stub.init = unavailable
Stub.show = unavailable
Stub.hide = unavailable
Stub.height = unavailable
Stub.load = unavailable
Stub.isLoaded = unavailable

return Stub
