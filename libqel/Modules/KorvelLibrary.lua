-- A library object (name, publisher, version) that may take its implementation
-- from a provider module named "KorvelProvider.<library>[.<provider>]".

local KorvelPrototype = require("KorvelPrototype")

local type, error, rawget, pcall, tostring = type, error, rawget, pcall, tostring

local Library = KorvelPrototype:newClass("Library", { shouldNewConvertFirstParameterToInstance = true })

Library.name = "anonymous"
Library.publisherId = "anonymous"
Library.version = 1
Library.revision = 1

local anonymousLibraryCount = 0

local function isSimulator()
	local system = rawget(_G, "system")
	local getInfo = type(system) == "table" and system.getInfo
	return type(getInfo) == "function" and getInfo("environment") == "simulator"
end

-- Each library gets a class of its own, and its parameter table becomes the
-- instance of that class.
function Library:new(params)
	local name = type(params) == "table" and params.name or nil
	local class = self:newClass(name)
	-- The root's constructor, so this override does not recurse.
	return KorvelPrototype.new(class, params)
end

local function checkField(self, key, expected)
	local value = rawget(self, key)
	if value ~= nil and type(value) ~= expected then
		error("Expected " .. expected .. " for library property '" .. key .. "'. Got " .. type(value) .. " instead.", 0)
	end
end

function Library:initialize()
	checkField(self, "name", "string")
	checkField(self, "publisherId", "string")
	checkField(self, "version", "number")
	checkField(self, "revision", "number")
	if rawget(self, "name") == nil then
		anonymousLibraryCount = anonymousLibraryCount + 1
		self.name = "anonymous" .. anonymousLibraryCount
	end
	if self.usesProviders then
		self:initializeProvider()
	end
end

function Library:initializeProvider()
	local provider = self:requireProvider()
	if type(provider) == "table" then
		self._provider = provider
		self._providerName = nil
		local class = rawget(self, "__metatableOrig")
		-- Keys that neither the library nor its class has come from the current provider.
		self:setExtension(function(t, key)
			local value = class and class[key]
			if value == nil then
				local current = rawget(t, "_provider")
				if type(current) == "table" then
					value = current[key]
				end
			end
			return value
		end)
	end
end

function Library:providerNameToModuleName(provider)
	local moduleName = "KorvelProvider." .. tostring(self.name)
	if provider ~= nil then
		moduleName = moduleName .. "." .. tostring(provider)
	end
	return moduleName
end

function Library:requireProvider(provider)
	local ok, result = pcall(require, self:providerNameToModuleName(provider))
	if ok then
		return result
	end
	if isSimulator() then
		print("WARNING: The '" .. tostring(self.name) .. "' provider (" .. tostring(provider)
			.. ") is not available on the simulator")
		return nil
	end
	error(string.format("ERROR: Could not load provider (%s) due to the following reason: %s.",
		tostring(provider), tostring(result)), 0)
end

function Library:getProvider()
	return rawget(self, "_provider")
end

function Library:getCurrentProvider()
	return rawget(self, "_providerName")
end

function Library:setCurrentProvider(provider)
	if provider == rawget(self, "_providerName") then
		return false
	end
	local moduleName = self:providerNameToModuleName(provider)
	local ok, result = pcall(require, moduleName)
	if ok then
		self._provider = result
		self._providerName = provider
		return true
	end
	if not isSimulator() then
		print("ERROR: Could not find provider (" .. moduleName .. ") for library (" .. tostring(self.name) .. ").")
	end
	return false
end

return Library
