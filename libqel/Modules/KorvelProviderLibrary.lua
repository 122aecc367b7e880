-- What the provider libraries (ads, analytics) share: a library object whose
-- `init` picks the provider for a service once, falling back to the stand-in
-- provider when this build has none for it.
local Library = require("KorvelLibrary")

local M = {}

local function showAlert(title, message)
    if native and type(native.showAlert) == "function" then
        native.showAlert(title, message, { "OK" })
    else
        print(title .. ": " .. message)
    end
end

-- options: name (library), kind ("ad network", "analytics service")
function M.new(options)
    local name = options.name
    local lib = Library:new({ name = name, publisherId = "org.korvel", usesProviders = true })
    local initialized = {}

    -- Initialises providerName with appId; extra arguments go to the provider.
    function lib._initProvider(providerName, appId, ...)
        if not providerName then
            print("WARNING: " .. name .. ".init() missing parameters.")
            return false
        end
        if initialized[providerName] ~= nil then
            print("WARNING: " .. name .. ".init() was already called for " .. tostring(providerName) .. ".")
            return false
        end
        local available = pcall(require, lib:providerNameToModuleName(providerName))
        if available and not lib:setCurrentProvider(providerName) then
            return false
        end
        local provider = lib:getProvider()
        if type(appId) ~= "string" then
            appId = provider and provider.testAppId
            showAlert("Warning", string.format(
                "No app id was supplied to %s.init(). Using test app id (%s) instead for %s '%s'",
                name, tostring(appId or ""), options.kind, providerName))
        elseif appId == "" then
            print("WARNING: An invalid app ID was given to the " .. name
                .. ".init() function. This ID must be set to a non-empty string.")
            return false
        end
        local result = provider.init(providerName, appId, ...)
        initialized[providerName] = result == nil and true or result
        return result
    end

    return lib
end

return M
