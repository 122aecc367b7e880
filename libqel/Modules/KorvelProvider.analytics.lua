-- The analytics provider that stands in where no analytics service is available.
local Provider = require("KorvelProvider")
local Stub = Provider:newClass("KorvelProvider.analytics")

Stub.isStub = true
Stub.testAppId = "No_TestAppId_Exists"

local function unavailable()
    print("WARNING: The 'analytics' library is not available on this platform.")
end

Stub.init = unavailable
Stub.logEvent = unavailable

return Stub
