-- Engine start-up support code, run once per Lua context after the engine
-- libraries are open and before the game's main chunk. It owns the listener
-- registry behind `Runtime` and every display object, and finishes the script
-- environment (wrapped globals, helpers, suspend handling of videos).
--
-- Native libraries may be incomplete (tools, tests, hosts without a display), so
-- every wrapper below checks that what it wraps exists and is skipped otherwise.

local _G = _G
local type, pairs, ipairs, select, tostring = type, pairs, ipairs, select, tostring
local rawequal, rawget, setmetatable, pcall, error = rawequal, rawget, setmetatable, pcall, error
local string, table, math = string, table, math

local system = rawget(_G, "system")
local display = rawget(_G, "display")
local native = rawget(_G, "native")

local function nativeFunction(lib, name)
	if type(lib) == "table" then
		local f = lib[name]
		if type(f) == "function" then
			return f
		end
	end
	return nil
end

local function noop()
end

local beginListener = nativeFunction(system, "beginListener") or noop
local endListener = nativeFunction(system, "endListener") or noop
local getInfo = nativeFunction(system, "getInfo")

local environment = getInfo and getInfo("environment")
local isSimulator = environment == "simulator"

-- The standard print stays reachable for the engine's own use.
local luaPrint = print

--------------------------------------------------------------------------------
-- Plain classes: an instance's metatable is its class, a class indexes itself.

local Object = {}

function Object:new(o)
	o = o or {}
	setmetatable(o, self)
	self.__index = self
	return o
end

function Object:newClass(o)
	o = self:new(o)
	o._super = self
	return o
end

--------------------------------------------------------------------------------
-- Event profiling: one profile per event name, allocated on first dispatch.

local initProfiling = nativeFunction(display, "_initProfiling") or noop
local allocateProfile = nativeFunction(display, "_allocateProfile") or noop
local beginProfileNative = nativeFunction(display, "_beginProfile") or noop
local addProfileEntry = nativeFunction(display, "_addProfileEntry") or noop
local endProfile = nativeFunction(display, "_endProfile") or noop

local profileIds = {} -- event name -> profile id (false when none could be made)
local profileNames = {}

local function beginProfile(name)
	local id
	if type(name) == "string" then
		id = profileIds[name]
		if id == nil then
			id = allocateProfile(name .. " (event)") or false
			profileIds[name] = id
			profileNames[#profileNames + 1] = name
		end
	end
	return beginProfileNative(id or nil)
end

--------------------------------------------------------------------------------
-- EventDispatcher

local kListenerTypeError = "addEventListener: listener cannot be nil: nil"

local indexForType = {
	["function"] = "_functionListeners",
	["table"] = "_tableListeners",
}

local function copyArray(array)
	local result = {}
	for i, v in ipairs(array) do
		result[i] = v
	end
	return result
end

local EventDispatcher = Object:newClass()
EventDispatcher._indexForType = indexForType

-- A missing listener means the object listens to itself through its method
-- named after the event.
local function defaultListener(self, name, listener)
	if not listener and self[name] then
		return self
	end
	return listener
end

function EventDispatcher:getOrCreateTable(name, typeName)
	local index = indexForType[typeName]
	if not index then
		error(kListenerTypeError, 0)
	end
	-- Keep the locals: a write to a removed display object is not stored.
	local lists = self[index]
	if not lists then
		lists = {}
		self[index] = lists
	end
	local array = lists[name]
	if not array then
		array = {}
		lists[name] = array
	end
	return array
end

-- How often each listener stands in a listener array, so "is it still
-- registered?" (asked before every call of a dispatch) costs one lookup
-- instead of a walk of the array. The counts live in the array itself,
-- under a key of their own: a listener is often its object (or closes over
-- it) and the object holds the array, a cycle the collector takes whole. A
-- table of counts keyed (even weakly) by array kept every object listening
-- with itself alive, and, weak, still grew to as many entries as arrays
-- awaited collection and never gave the room back.
local COUNTS = {}

function EventDispatcher:addEventListener(name, listener)
	listener = defaultListener(self, name, listener)
	local array = self:getOrCreateTable(name, type(listener))
	array[#array + 1] = listener
	local counts = array[COUNTS]
	if not counts then
		counts = {}
		array[COUNTS] = counts
	end
	counts[listener] = (counts[listener] or 0) + 1
	return true
end

function EventDispatcher:removeEventListener(name, listener)
	listener = defaultListener(self, name, listener)
	local index = indexForType[type(listener)]
	local lists = index and self[index]
	local array = lists and lists[name]
	if not array then
		return nil
	end
	local removed = nil
	for i = 1, #array do
		if rawequal(array[i], listener) then
			table.remove(array, i)
			removed = true
			local counts = array[COUNTS]
			if counts then
				local count = (counts[listener] or 1) - 1
				counts[listener] = count > 0 and count or nil
			end
			break
		end
	end
	if #array == 0 then
		lists[name] = nil
	end
	if removed then
		self:didRemoveListener(name)
	end
	return removed
end

function EventDispatcher:hasEventListener(name, listener)
	listener = defaultListener(self, name, listener)
	local index = indexForType[type(listener)]
	local lists = index and self[index]
	local array = lists and lists[name]
	local counts = array and array[COUNTS]
	if counts then
		return counts[listener] ~= nil
	end
	if array then
		-- An array filled some other way than addEventListener.
		for i = 1, #array do
			if rawequal(array[i], listener) then
				return true
			end
		end
	end
	return false
end

function EventDispatcher:respondsToEvent(name)
	local functions = self._functionListeners
	if functions and functions[name] then
		return true
	end
	local tables = self._tableListeners
	return (tables and tables[name]) and true or false
end

function EventDispatcher:didRemoveListener(name)
end

-- Listeners run on a copy, so one that another listener removes mid-dispatch is
-- skipped and one added mid-dispatch waits for the next event.
function EventDispatcher:dispatchEvent(event)
	local name = event.name
	local result = false
	local profile = nil
	local begun = false

	local functions = self._functionListeners
	local array = functions and functions[name]
	if array and #array > 0 then
		profile = beginProfile(name)
		begun = true
		local copy = copyArray(array)
		for i = 1, #copy do
			local listener = copy[i]
			addProfileEntry(profile, listener)
			if self:hasEventListener(name, listener) then
				local value = listener(event)
				if value then
					result = value
				end
			end
		end
	end

	local tables = self._tableListeners
	array = tables and tables[name]
	if array and #array > 0 then
		if not begun then
			profile = beginProfile(name)
		end
		local copy = copyArray(array)
		for i = 1, #copy do
			local listener = copy[i]
			addProfileEntry(profile, listener)
			if self:hasEventListener(name, listener) then
				local method = listener[name]
				if type(method) == "function" then
					local value = method(listener, event)
					if value then
						result = value
					end
				end
			end
		end
	end

	endProfile(profile)
	return result
end

--------------------------------------------------------------------------------
-- CollisionCountingDispatcher: collision reporting stays on while any object of
-- the class (Runtime or a display object) listens for it.

local CollisionCountingDispatcher = EventDispatcher:newClass()

local collisionCounts = {
	collision = 0,
	preCollision = 0,
	postCollision = 0,
	particleCollision = 0,
}
CollisionCountingDispatcher._collisionCounts = collisionCounts

function CollisionCountingDispatcher:addEventListener(name, listener)
	local result = EventDispatcher.addEventListener(self, name, listener)
	if result then
		local count = collisionCounts[name]
		if count then
			if count == 0 then
				beginListener(name)
			end
			collisionCounts[name] = count + 1
		end
		return result
	end
	return nil
end

function CollisionCountingDispatcher:removeEventListener(name, listener)
	local result = EventDispatcher.removeEventListener(self, name, listener)
	if result then
		local count = collisionCounts[name]
		if count then
			count = count - 1
			collisionCounts[name] = count
			if count <= 0 then
				endListener(name)
			end
		end
		return result
	end
	return nil
end

--------------------------------------------------------------------------------
-- Runtime

local RuntimeClass = CollisionCountingDispatcher:newClass()
local Runtime = RuntimeClass
_G.Runtime = Runtime

-- Display-object tables get this as their metatable (see the proxy mechanism),
-- so unknown keys go to the engine's property handlers.
Runtime._proxy = {
	__index = nativeFunction(system, "__proxyindex"),
	__newindex = nativeFunction(system, "__proxynewindex"),
}

local sensorEventSources = {
	orientation = true,
	accelerometer = true,
	gyroscope = true,
	location = true,
	heading = true,
}

local keyWarningPlatforms = { ios = true, tvos = true, winphone = true }

function Runtime:addEventListener(name, listener)
	local responded = self:respondsToEvent(name)
	local result = CollisionCountingDispatcher.addEventListener(self, name, listener)
	if name == "key" and isSimulator and getInfo then
		local platform = system.getInfo("platform")
		if keyWarningPlatforms[platform] then
			print("WARNING: Runtime:addEventListener: real " .. tostring(platform)
				.. " devices don't generate 'key' events")
		end
	end
	if sensorEventSources[name] and not responded then
		beginListener(name)
	end
	return result or nil
end

function Runtime:removeEventListener(name, listener)
	return CollisionCountingDispatcher.removeEventListener(self, name, listener)
end

function Runtime:didRemoveListener(name)
	if sensorEventSources[name] and not self:respondsToEvent(name) then
		endListener(name)
	end
end

function Runtime:hasEventSource(name)
	local f = nativeFunction(system, "hasEventSource")
	if f then
		return f(name)
	end
	return false
end

function Runtime:setCheckGlobals(flag)
end

function Runtime.verifyListener(listener, name)
	local t = type(listener)
	if t == "function" then
		return listener
	end
	if t == "table" and type(listener[name]) == "function" then
		return listener
	end
	return nil
end

function Runtime.callListener(listener, name, ...)
	if type(listener) == "function" then
		return listener(...)
	end
	if type(listener) == "table" then
		local method = listener[name]
		if type(method) == "function" then
			return method(listener, ...)
		end
	end
end

local lastFrame, lastFrameTime

function Runtime:getFrameID()
	-- Before the first frame there is no frame number yet; answer frame 1.
	return (lastFrame or 0) + 1
end

function Runtime:getFrameStartTime()
	return lastFrameTime
end

-- One listener however often it is asked: each call added another before.
local function hideAlert()
	return true
end

function Runtime:hideErrorAlerts()
	if not Runtime:hasEventListener("unhandledError", hideAlert) then
		Runtime:addEventListener("unhandledError", hideAlert)
	end
end

Runtime.Object = {
	new = function(self, o)
		o = o or {}
		setmetatable(o, self)
		self.__index = self
		return o
	end,
}

Runtime:addEventListener("enterFrame", function(event)
	lastFrame = event.frame
	lastFrameTime = event.time
end)

--------------------------------------------------------------------------------
-- Display-object prototype: proxies find these methods through their "_class".

local DisplayObject = CollisionCountingDispatcher:new()

local function setHasListener(object, name, flag)
	local f = object._setHasListener
	if type(f) == "function" then
		f(object, name, flag)
	end
end

function DisplayObject:addEventListener(name, listener)
	local responded = self:respondsToEvent(name)
	local result = CollisionCountingDispatcher.addEventListener(self, name, listener)
	if result and not responded then
		setHasListener(self, name, true)
	end
	return result
end

function DisplayObject:removeEventListener(name, listener)
	local result = CollisionCountingDispatcher.removeEventListener(self, name, listener)
	if result and not self:respondsToEvent(name) then
		setHasListener(self, name, false)
	end
	return result
end

do
	local register = nativeFunction(system, "__proxyregister")
	if register then
		register("DisplayObject", DisplayObject)
	end
end

if type(system) == "table" and system.newEventDispatcher == nil then
	system.newEventDispatcher = function()
		return EventDispatcher:new()
	end
end

function cloneArray(array)
	return copyArray(array)
end

initProfiling()

--------------------------------------------------------------------------------
-- display additions

if type(display) == "table" then
	display.loadRemoteImage = function(url, method, listener, ...)
		local args = { ... }
		local i = 1
		local params, filename, baseDir, x, y
		if type(args[i]) == "table" then
			params = args[i]
			i = i + 1
		end
		if type(args[i]) == "string" then
			filename = args[i]
			i = i + 1
		end
		if type(args[i]) == "userdata" then
			baseDir = args[i]
			i = i + 1
		end
		if type(args[i]) == "number" and type(args[i + 1]) == "number" then
			x, y = args[i], args[i + 1]
		end
		if not filename then
			print("ERROR: no destination filename supplied to display.loadRemoteImage()")
			return
		end
		baseDir = baseDir or (type(system) == "table" and system.DocumentsDirectory) or nil

		local context = {
			x = x,
			y = y,
			filename = filename,
			baseDir = baseDir,
			listener = listener,
		}
		function context:networkRequest(event)
			if not event.isError and event.phase == "ended" then
				-- The image is where the download put it (a resource folder
				-- target becomes the documents folder).
				local name, dir = self.filename, self.baseDir
				local response = event.response
				if type(response) == "table" and type(response.filename) == "string" then
					name, dir = response.filename, response.baseDirectory
				end
				local image
				if self.x and self.y then
					image = display.newImage(name, dir, self.x, self.y)
				else
					image = display.newImage(name, dir)
				end
				event.target = image
			end
			Runtime.callListener(self.listener, event.name, event)
		end

		local network = rawget(_G, "network")
		if type(network) ~= "table" or type(network.download) ~= "function" then
			print("ERROR: display.loadRemoteImage() needs the network library")
			return
		end
		if params then
			network.download(url, method, context, params, filename, baseDir)
		else
			network.download(url, method, context, filename, baseDir)
		end
	end

	display.remove = function(object)
		if type(object) == "table" and type(object.removeSelf) == "function" then
			object:removeSelf()
		end
	end

	display.newRetinaText = function(...)
		print("WARNING: display.newRetinaText() has been deprecated. display.newText() is now retina-aware.")
		return display.newText(...)
	end
end

--------------------------------------------------------------------------------
-- Animation modules as globals (each only when it can be loaded)

for _, name in ipairs({ "timer", "easing", "transition" }) do
	local ok, module = pcall(require, name)
	if ok then
		_G[name] = module
	elseif not string.find(tostring(module), "module '" .. name .. "' not found", 1, true) then
		-- A module that exists but fails to load is a fault worth seeing.
		local baselib = rawget(_G, "korvelbaselib")
		local log = type(baselib) == "table" and baselib.print or print
		log("ERROR: could not load module '" .. name .. "': " .. tostring(module))
	end
end

--------------------------------------------------------------------------------
-- collectgarbage also collects removed display objects

do
	local collectOrphans = nativeFunction(display, "_collectOrphans")
	if collectOrphans then
		display._collectOrphans = nil
	end
	local luaCollectgarbage = collectgarbage

	collectgarbage = function(opt, arg)
		if opt == "collectorphans" then
			-- Lua's collector does not know this option: collect the orphans only.
			if collectOrphans then
				collectOrphans()
			end
			return 0
		end
		local luaOpt = opt
		if opt == "collectlua" then
			luaOpt = "collect"
		end
		local result = luaCollectgarbage(luaOpt, arg)
		if (opt == "collect" or opt == nil) and collectOrphans then
			collectOrphans()
		end
		return result
	end
end

--------------------------------------------------------------------------------
-- network (the library, when present)

do
	local previous = rawget(_G, "network")
	network = nil
	local ok, module = pcall(require, "network")
	if ok and module ~= nil and module ~= true then
		network = module
	else
		network = previous
	end
end

--------------------------------------------------------------------------------
-- Standard-library helpers

function table.indexOf(t, value)
	if type(t) ~= "table" then
		return nil
	end
	for i, v in ipairs(t) do
		if v == value then
			return i
		end
	end
	return nil
end

function table.copy(...)
	local result = {}
	local n = 0
	for a = 1, select("#", ...) do
		local t = select(a, ...)
		if type(t) == "table" then
			for _, v in ipairs(t) do
				n = n + 1
				result[n] = v
			end
		end
	end
	return result
end

function math.round(x)
	return math.floor(x + 0.5)
end

function string.starts(s, prefix)
	return string.sub(s, 1, #prefix) == prefix
end

function string.ends(s, suffix)
	return suffix == "" or string.sub(s, -#suffix) == suffix
end

--------------------------------------------------------------------------------
-- print goes through the engine's log

do
	local baselib = rawget(_G, "korvelbaselib")
	if type(baselib) == "table" and type(baselib.print) == "function" then
		print = baselib.print
	end
end

--------------------------------------------------------------------------------
-- require

do
	local luaRequire = require

	-- `require` prefixes its messages with its caller's position. Calling it
	-- from a C function (table.foreach calls its function with the key) keeps
	-- this wrapper's own position out of them, so they read as Lua's own, while
	-- errors inside the loaded module still carry their full traceback.
	local foreach = table.foreach
	local function callRequire(name)
		if foreach and type(name) == "string" then
			return foreach({ [name] = true }, luaRequire)
		end
		return luaRequire(name)
	end
	local isDesktop = false
	if getInfo then
		local platform = getInfo("platform")
		isDesktop = platform == "win32" or platform == "macos"
	end
	local usesPluginLookup = isSimulator or isDesktop

	local buildSettings -- read once, simulator only
	local function readBuildSettings()
		if buildSettings ~= nil then
			return buildSettings
		end
		buildSettings = false
		local pathForFile = nativeFunction(system, "pathForFile")
		local path = pathForFile and pathForFile("build.settings", system.ResourceDirectory)
		local chunk = path and loadfile(path)
		if type(chunk) == "function" then
			local previous = rawget(_G, "settings")
			local ok = pcall(chunk)
			local settings = rawget(_G, "settings")
			_G.settings = nil
			if ok and type(settings) == "table" and settings ~= previous then
				buildSettings = settings
			end
		end
		return buildSettings
	end

	local function isConfiguredPlugin(name)
		local settings = readBuildSettings()
		local plugins = settings and settings.plugins
		if type(plugins) ~= "table" then
			return false
		end
		if plugins[name] ~= nil then
			return true
		end
		local dotted = name .. "."
		for key in pairs(plugins) do
			if type(key) == "string" then
				local k = key .. "."
				if string.sub(dotted, 1, #k) == k or string.sub(k, 1, #dotted) == dotted then
					return true
				end
			end
		end
		return false
	end

	local function warnUnconfigured(name)
		local lines = { "WARNING: " .. name .. " is not configured in build.settings\nstack traceback:\n" }
		local trace = debug and debug.traceback and debug.traceback() or ""
		for line in string.gmatch(trace, "[^\n]+") do
			if string.find(line, "in main chunk$") then
				lines[#lines + 1] = line .. "\n"
			end
		end
		print(table.concat(lines))
	end

	require = function(name)
		if type(name) == "string" and string.find(name, "/", 1, true) then
			error("Error calling 'require(\"" .. name .. "\")'. Lua requires package names to use '.'"
				.. " as path separators, not '/'. Replace the '/' characters with '.' and try again.", 0)
		end
		if usesPluginLookup and type(name) == "string" then
			local isProvider = string.match(name, "KorvelProvider%.(.*)%.(.*)") ~= nil
			if string.sub(name, 1, 7) == "plugin." or isProvider then
				if isSimulator and not isProvider and not isConfiguredPlugin(name) then
					warnUnconfigured(name)
				end
				local ok, result = pcall(luaRequire, name)
				if ok then
					return result
				end
				if type(result) == "string" and string.sub(result, 1, 20) == "error loading module" then
					error(result, 2)
				end
				return callRequire((string.gsub(name, "%.", "_")))
			end
		end
		return callRequire(name)
	end
end

--------------------------------------------------------------------------------
-- native additions

local videos = setmetatable({}, { __mode = "kv" })
local autoPausedVideos = setmetatable({}, { __mode = "kv" })

if type(native) == "table" then
	local previousNewVideo = nativeFunction(native, "newVideo")
	if previousNewVideo then
		native.newVideo = function(...)
			local video = previousNewVideo(...)
			if video ~= nil then
				videos[video] = video
			end
			return video
		end
	end

	native._getProvider = function(library, name)
		if name == nil then
			return nil
		end
		local ok, module = pcall(require, "KorvelProvider.native." .. tostring(library) .. "." .. tostring(name))
		if ok then
			return module
		end
		return nil
	end

	local previousCanShowPopup = nativeFunction(native, "canShowPopup")
	local previousShowPopup = nativeFunction(native, "showPopup")

	local function popupProvider(name)
		local provider = native._getProvider("popup", name)
		if type(provider) == "table" then
			return provider
		end
		return nil
	end

	if previousCanShowPopup then
		native.canShowPopup = function(name, ...)
			local result = previousCanShowPopup(name, ...)
			if not result then
				local provider = popupProvider(name)
				if provider and type(provider.canShowPopup) == "function" then
					result = provider.canShowPopup(name, ...)
				end
			end
			return result
		end
	end

	if previousShowPopup then
		native.showPopup = function(name, ...)
			if previousCanShowPopup and previousCanShowPopup(name) then
				return previousShowPopup(name, ...)
			end
			local provider = popupProvider(name)
			if provider and type(provider.showPopup) == "function" then
				return provider.showPopup(name, ...)
			end
			return false
		end
	end

	-- Native text fields and boxes keep their font size relative to content
	-- scaling: when the content scale changes (a "resize"), sizes follow it.
	local canMeasure = type(display) == "table" and type(display.newText) == "function"
	-- Held weakly: the list never keeps a removed field or box alive by itself.
	local scaledObjects = setmetatable({}, { __mode = "k" })
	local rememberedScaleY
	local resizeListening = false

	local function withScaledFontSize(object, f)
		local was = object.isFontSizeScaled
		object.isFontSizeScaled = true
		f()
		object.isFontSizeScaled = was
	end

	local function margin(field)
		local m = field.margin
		if type(m) == "number" and m >= 0 then
			return m
		end
		return 0
	end

	local function measureFont(font)
		local text = display.newText("X", 0, 0, font)
		local size, height = text.size, text.contentHeight
		text:removeSelf()
		return size, height
	end

	local function resizeFontToFitHeight(field)
		withScaledFontSize(field, function()
			local size, height = measureFont(field.font)
			if size and height and height > 0 then
				field.size = size * (field.contentHeight - 2 * margin(field)) / height
			end
		end)
	end

	local function resizeHeightToFitFont(field)
		local _, height = measureFont(field.font)
		if height then
			field.height = height + 2 * margin(field)
		end
	end

	local function onResize()
		local scaleY = display.contentScaleY
		if scaleY == rememberedScaleY or not rememberedScaleY or not scaleY or scaleY == 0 then
			rememberedScaleY = scaleY
			return
		end
		local ratio = rememberedScaleY / scaleY
		for object, proxied in pairs(scaledObjects) do
			if proxied and rawget(object, "_proxy") == nil then
				-- Removed without its "finalize" reaching the list.
				scaledObjects[object] = nil
			else
				withScaledFontSize(object, function()
					local size = object.size
					if type(size) == "number" then
						object.size = size * ratio
					end
				end)
			end
		end
		rememberedScaleY = scaleY
	end

	local function registerForRescaling(object)
		rememberedScaleY = display.contentScaleY
		if not resizeListening then
			resizeListening = true
			Runtime:addEventListener("resize", onResize)
		end
		-- (true for an engine object: one that has lost its proxy is gone)
		scaledObjects[object] = rawget(object, "_proxy") ~= nil
		if type(object.addEventListener) == "function" then
			object:addEventListener("finalize", function()
				scaledObjects[object] = nil
			end)
		end
	end

	-- An argument error of the engine's creator names the game's call and
	-- line, not this wrapper's.
	local function pack(...)
		return { n = select("#", ...), ... }
	end
	local function callAs(name, creator, ...)
		local results = pack(pcall(creator, ...))
		if not results[1] then
			local message = results[2]
			if type(message) == "string" then
				message = string.gsub(message, '^%[string "init"%]:%d+: ', "")
				message = string.gsub(message, "^(bad argument #%d+ to )'[^']*'", "%1'" .. name .. "'")
			end
			error(message, 3)
		end
		return unpack(results, 2, results.n)
	end

	local previousNewTextField = nativeFunction(native, "newTextField")
	if previousNewTextField and canMeasure then
		native.newTextField = function(...)
			local field = callAs("newTextField", previousNewTextField, ...)
			if field == nil then
				return field
			end
			field.isFontSizeScaled = display.getDefault and display.getDefault("isNativeTextFieldFontSizeScaled")
			if field.resizeFontToFitHeight == nil then
				field.resizeFontToFitHeight = resizeFontToFitHeight
			end
			if field.resizeHeightToFitFont == nil then
				field.resizeHeightToFitFont = resizeHeightToFitFont
			end
			registerForRescaling(field)
			field:resizeFontToFitHeight()
			return field
		end
	end

	local previousNewTextBox = nativeFunction(native, "newTextBox")
	if previousNewTextBox and canMeasure then
		native.newTextBox = function(...)
			local box = callAs("newTextBox", previousNewTextBox, ...)
			if box == nil then
				return box
			end
			box.isFontSizeScaled = display.getDefault and display.getDefault("isNativeTextBoxFontSizeScaled")
			registerForRescaling(box)
			return box
		end
	end
end

-- Videos playing when the application is suspended resume with it.
Runtime:addEventListener("_internalSystem", function(event)
	local phase = event.type
	if phase == "applicationSuspend" then
		for video in pairs(videos) do
			if type(video.pause) == "function" then
				if not video.isPaused then
					video:pause()
					autoPausedVideos[video] = video
				end
			else
				videos[video] = nil
			end
		end
	elseif phase == "applicationResume" then
		for video in pairs(autoPausedVideos) do
			if type(video.play) == "function" then
				video:play()
			end
		end
		autoPausedVideos = setmetatable({}, { __mode = "kv" })
	end
end)

--------------------------------------------------------------------------------
-- system.getInfo: normalised language and country codes

if getInfo then
	local hasScript = { hans = true, hant = true }
	system.getInfo = function(key, ...)
		if key == "isoLanguageCode" then
			local code = getInfo(key, ...)
			if type(code) ~= "string" then
				return ""
			end
			code = string.gsub(string.lower(code), "_", "-")
			if string.sub(code, 1, 2) == "zh" and not hasScript[string.sub(code, -4)] then
				local country = getInfo("isoCountryCode")
				country = type(country) == "string" and string.lower(country) or ""
				if country == "cn" or country == "sg" then
					code = code .. "-hans"
				else
					code = code .. "-hant"
				end
			end
			return code
		elseif key == "isoCountryCode" then
			local code = getInfo(key, ...)
			if type(code) ~= "string" then
				return ""
			end
			return string.lower(code)
		end
		return getInfo(key, ...)
	end
end

--------------------------------------------------------------------------------
-- Launch analytics

function sendLaunchAnalytics()
	if isSimulator then
		return nil
	end
	local ok, launchpad = pcall(require, "launchpad")
	if not ok or type(launchpad) ~= "table" or type(launchpad.launchAnalytics) ~= "function" then
		return nil
	end
	local called, result = pcall(launchpad.launchAnalytics)
	if called then
		return result
	end
	return nil
end

Runtime._G = _G

--------------------------------------------------------------------------------
-- Platform banner

if getInfo then
	local getPreference = nativeFunction(system, "getPreference")
	local model = system.getInfo("model")
	if model ~= "(null)" then
		local info = {}
		for i, key in ipairs({ "model", "architectureInfo", "platformVersion", "GL_RENDERER", "GL_VERSION", "build" }) do
			info[i] = tostring(system.getInfo(key))
		end
		local prefs = {}
		for i, pair in ipairs({ { "ui", "language" }, { "locale", "country" }, { "locale", "identifier" }, { "locale", "language" } }) do
			prefs[i] = tostring(getPreference and getPreference(pair[1], pair[2]))
		end
		print("Platform: " .. table.concat(info, " / ") .. " / " .. table.concat(prefs, " | "))
	end
end

