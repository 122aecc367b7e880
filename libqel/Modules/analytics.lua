-- The analytics library: one provider per analytics service, chosen by analytics.init.
local Library = require("KorvelLibrary")

local lib = Library:new({ name = "analytics", publisherId = "org.korvel", usesProviders = true })
local initialized = {}

local function showAlert(title, message)
    if native and type(native.showAlert) == "function" then
        native.showAlert(title, message, { "OK" })
    else
        print(title .. ": " .. message)
    end
end

function lib.init(providerName, appId, ...)
    if appId == nil and providerName ~= nil then
        -- One argument: it is the app id of the default service.
        appId, providerName = providerName, "flurry"
    end
    if not providerName then
        print("WARNING: analytics.init() missing parameters.")
        return false
    end
    if initialized[providerName] ~= nil then
        print("WARNING: analytics.init() was already called for " .. tostring(providerName) .. ".")
        return false
    end
    -- A service this build has no provider for falls back to the stand-in
    -- provider, which says the library is not available here.
    local available = pcall(require, lib:providerNameToModuleName(providerName))
    if available and not lib:setCurrentProvider(providerName) then
        return false
    end
    local provider = lib:getProvider()
    if type(appId) ~= "string" then
        appId = provider and provider.testAppId
        showAlert("Warning", string.format(
            "No app id was supplied to analytics.init(). Using test app id (%s) instead for analytics service '%s'",
            tostring(appId or ""), providerName))
    elseif appId == "" then
        print("WARNING: An invalid app ID was given to the analytics.init() function. This ID must be set to a non-empty string.")
        return false
    end
    local result = provider.init(providerName, appId, ...)
    initialized[providerName] = result == nil and true or result
    return result
end

return lib
