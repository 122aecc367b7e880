-- A small prototype-based class model for the engine's Lua libraries and
-- plug-ins. A class is a table whose `class` field is itself; an instance's
-- metatable is the class it was made from, and every instance indexes itself so
-- it can serve as the metatable of further instances.

local type, error, rawget, rawequal = type, error, rawget, rawequal
local getmetatable, setmetatable, tostring = getmetatable, setmetatable, tostring

local KorvelPrototype = {}
KorvelPrototype.class = KorvelPrototype
KorvelPrototype.super = KorvelPrototype
KorvelPrototype.__index = KorvelPrototype
KorvelPrototype.name = "KorvelPrototype"

KorvelPrototype._defaults = {
	newClassOptions = {},
	anonymousCount = 0,
}

local function checkTable(value, position)
	if value ~= nil and type(value) ~= "table" then
		error("Bad argument #" .. position .. " to new() (Expected table. Got " .. type(value) .. ".)", 0)
	end
end

function KorvelPrototype:new(a, b)
	checkTable(a, 1)
	checkTable(b, 2)
	local instance, params
	if self.shouldNewConvertFirstParameterToInstance then
		instance, params = a or {}, b
	else
		instance, params = {}, a
	end
	setmetatable(instance, self)
	instance.__index = instance
	instance.__metatableOrig = self
	instance.class = self.class
	instance:initialize(params)
	return instance
end

function KorvelPrototype:initialize(params)
end

function KorvelPrototype:newClass(name, options)
	options = options or self._defaults.newClassOptions
	local parent = self.class
	-- A class is built directly rather than through `new`, so that creating a
	-- class never runs an instance initializer.
	local class = setmetatable({}, parent)
	class.__index = class
	class.__metatableOrig = parent
	if name == nil then
		local defaults = self._defaults
		name = "KorvelPrototype.anonymous." .. tostring(defaults.anonymousCount)
		defaults.anonymousCount = defaults.anonymousCount + 1
	end
	class.name = name
	class.super = self
	class.class = class
	class.shouldNewConvertFirstParameterToInstance = options.shouldNewConvertFirstParameterToInstance
	return class
end

function KorvelPrototype:isClass()
	return rawequal(rawget(self, "class"), self)
end

-- With a function, keys the object lacks are first asked of `extension`
-- (object, key) and then of the class; with nil, the plain class lookup returns.
function KorvelPrototype:setExtension(extension)
	local original = rawget(self, "__metatableOrig") or getmetatable(self)
	if type(extension) == "function" then
		setmetatable(self, {
			__index = function(t, key)
				local value = extension(t, key)
				if value == nil and original then
					local index = original.__index
					if type(index) == "function" then
						value = index(t, key)
					elseif index ~= nil then
						value = index[key]
					end
				end
				return value
			end,
		})
	elseif extension == nil then
		setmetatable(self, original)
	end
end

function KorvelPrototype:instanceOf(class)
	if type(class) ~= "table" or not KorvelPrototype.isClass(class) then
		return false
	end
	local current = self.class
	while type(current) == "table" do
		if rawequal(current, class) then
			return true
		end
		local super = current.super
		if rawequal(super, current) then
			return false
		end
		current = super
	end
	return false
end

function KorvelPrototype:isRoot()
	return rawequal(self, KorvelPrototype)
end

return KorvelPrototype
