-- Scenes: Lua modules whose objects live in one display group (the scene's
-- view). The library loads scene modules on demand, sends them their life
-- cycle events, switches between them with animated effects, keeps a history
-- of visited scenes for recycling and shows one overlay above the current one.

local type, pairs, ipairs, pcall, error, print, tostring = type, pairs, ipairs, pcall, error, print, tostring
local tremove = table.remove

local KorvelLibrary = require("KorvelLibrary")
local Scene = require("composer_scene")
local easing = require("easing")
local transition = require("transition")
local timer = require("timer")

local composer = KorvelLibrary:new({
	name = "composer",
	publisherId = "org.korvel",
	version = 2,
})

local isLegacy = display.getDefault("graphicsCompatibility") == 1

composer.stage = display.newGroup()
composer._currentModule = nil
composer._currentScene = nil
composer._previousScene = nil
composer._currentOverlayScene = nil
composer._touchOverlay = nil
composer._modalRect = nil
composer.loadedSceneModules = {}
composer.loadedScenes = {}
composer.variables = {}
composer.recycleOnLowMemory = true
composer.recycleOnSceneChange = false
composer.isDebug = false
composer.debugPrefix = "COMPOSER: "

local function debugPrint(...)
	if composer.isDebug then
		print(composer.debugPrefix)
		print(...)
		print("")
	end
end

--------------------------------------------------------------------------------
-- Effects

local W, H = display.contentWidth, display.contentHeight

local function zoom(scale, x, y, fade, rotate)
	local from = { xEnd = x, yEnd = y, xScaleEnd = scale, yScaleEnd = scale }
	local to = { xScaleStart = scale, yScaleStart = scale, xScaleEnd = 1, yScaleEnd = 1, xStart = x, yStart = y, xEnd = 0, yEnd = 0 }
	if fade then
		from.alphaEnd = 0
		to.alphaStart, to.alphaEnd = 0, 1
	end
	if rotate then
		from.rotationStart, from.rotationEnd = 0, -360
		to.rotationStart, to.rotationEnd = -360, 0
	end
	return { from = from, to = to, hideOnOut = true }
end

local function flip(fade)
	local from = { xEnd = W * 0.5, xScaleEnd = 0.001 }
	local to = { xScaleStart = 0.001, xScaleEnd = 1, xStart = W * 0.5, xEnd = 0 }
	if fade then
		from.alphaEnd = 0
		to.alphaStart, to.alphaEnd = 0, 1
	end
	return { from = from, to = to }
end

local function move(fromEnd, to)
	return {
		from = fromEnd and { xEnd = fromEnd.x or 0, yEnd = fromEnd.y or 0, transition = easing.outQuad }
			or { xStart = 0, yStart = 0, xEnd = 0, yEnd = 0, transition = easing.outQuad },
		to = { xStart = to.x or 0, yStart = to.y or 0, xEnd = 0, yEnd = 0, transition = easing.outQuad },
		concurrent = true,
		sceneAbove = true,
	}
end

composer.effectList = {
	fade = { from = { alphaStart = 1, alphaEnd = 0 }, to = { alphaStart = 0, alphaEnd = 1 } },
	crossFade = { from = { alphaStart = 1, alphaEnd = 0 }, to = { alphaStart = 0, alphaEnd = 1 }, concurrent = true },
	zoomOutIn = zoom(0.001, W * 0.5, H * 0.5, false, false),
	zoomOutInFade = zoom(0.001, W * 0.5, H * 0.5, true, false),
	zoomInOut = zoom(2, -W * 0.5, -H * 0.5, false, false),
	zoomInOutFade = zoom(2, -W * 0.5, -H * 0.5, true, false),
	flip = flip(false),
	flipFadeOutIn = flip(true),
	zoomOutInRotate = zoom(0.001, W * 0.5, H * 0.5, false, true),
	zoomOutInFadeRotate = zoom(0.001, W * 0.5, H * 0.5, true, true),
	zoomInOutRotate = zoom(2, W * 0.5, H * 0.5, false, true),
	zoomInOutFadeRotate = zoom(2, W * 0.5, H * 0.5, true, true),
	fromRight = move(nil, { x = W }),
	fromLeft = move(nil, { x = -W }),
	fromTop = move(nil, { y = -H }),
	fromBottom = move(nil, { y = H }),
	slideLeft = move({ x = -W }, { x = W }),
	slideRight = move({ x = W }, { x = -W }),
	slideDown = move({ y = H }, { y = -H }),
	slideUp = move({ y = -H }, { y = H }),
}

local kKeys = { "x", "y", "alpha", "xScale", "yScale", "rotation" }
local kStartDefaults = { x = 0, y = 0, alpha = 1, xScale = 1, yScale = 1, rotation = 0 }

-- Places a view at a part's start values (missing ones take the defaults).
local function placeAtStart(view, part)
	for _, key in ipairs(kKeys) do
		local value = part and part[key .. "Start"]
		if value == nil then
			value = kStartDefaults[key]
		end
		view[key] = value
	end
end

-- Animates a view to a part's end values.
local function animate(view, part, time, onComplete)
	local params = { time = time, delay = 1, generatedBy = "composer", onComplete = onComplete }
	if part.transition then
		params.transition = part.transition
	end
	local any = false
	for _, key in ipairs(kKeys) do
		local value = part[key .. "End"]
		if value ~= nil then
			params[key] = value
			any = true
		end
	end
	if not any then
		-- Nothing changes (the outgoing part of a "from..." effect): still
		-- take the same time, so completion comes when it would.
		params.alpha = view.alpha
	end
	return transition.to(view, params)
end

--------------------------------------------------------------------------------
-- Touch blocker and modal rectangle

local function swallow()
	return true
end

local function blockTouches(flag)
	local blocker = composer._touchOverlay
	if not blocker then
		if not flag then
			return
		end
		blocker = display.newRect(composer.stage, 0, 0, display.contentWidth, display.contentHeight)
		if not isLegacy then
			blocker.anchorX, blocker.anchorY = 0, 0
		end
		blocker:setFillColor(0)
		blocker.isVisible = false
		blocker:addEventListener("touch", swallow)
		blocker:addEventListener("tap", swallow)
		composer._touchOverlay = blocker
	end
	blocker.isHitTestable = flag and true or false
	return blocker
end

local function removeModalRect()
	if composer._modalRect then
		display.remove(composer._modalRect)
		composer._modalRect = nil
	end
end

--------------------------------------------------------------------------------
-- Loading scenes

local function loadModule(name)
	local scene = composer.loadedScenes[name]
	if scene then
		return scene
	end
	local ok, result = pcall(require, name)
	if not ok then
		debugPrint("Cannot transition to scene: " .. tostring(name)
			.. ". There is either an error in the scene module, or you are attempting to go to a scene that does not exist. "
			.. "If you called composer.removeScene() on a scene that is NOT represented by a module, the scene must be re-created before transitioning back to it.")
		error(result, 0)
	end
	if type(result) ~= "table" then
		error("Attempting to load scene from invalid scene module (" .. tostring(name)
			.. ".lua). Did you forget to return the scene object at the end of the scene module? (e.g. 'return scene')", 0)
	end
	composer.loadedScenes[name] = result
	return result
end

-- Makes the view of a scene when it has none and sends "create".
local function makeView(scene, params, sceneName)
	if scene.view then
		return false
	end
	local view = display.newGroup()
	composer.stage:insert(view)
	scene.view = view
	local file = scene._composerFileName
	if type(file) == "string" and system.pathForFile(file, system.ResourceDirectory) then
		scene:load(file)
	end
	scene:dispatchEvent({ name = "create", params = params, sceneName = sceneName })
	return true
end

local function addToHistory(name)
	local history = composer.loadedSceneModules
	for i = #history, 1, -1 do
		if history[i] == name then
			tremove(history, i)
		end
	end
	history[#history + 1] = name
end

local function removeFromHistory(name)
	local history = composer.loadedSceneModules
	for i = #history, 1, -1 do
		if history[i] == name then
			tremove(history, i)
			return true
		end
	end
	return false
end

local function isInHistory(name)
	for _, n in ipairs(composer.loadedSceneModules) do
		if n == name then
			return true
		end
	end
	return false
end

-- A scene name is a string (or a number, as require takes it); anything
-- else is the caller's error, raised at the caller's line.
local function checkSceneName(name, functionName)
	local t = type(name)
	if t ~= "string" and t ~= "number" then
		error("bad argument #1 to '" .. functionName .. "' (string expected, got " .. t .. ")", 3)
	end
end

local function dropComposerArgument(first, functionName, ...)
	if first == composer then
		debugPrint("WARNING: You should use dot-syntax when calling composer functions. For example, composer."
			.. functionName .. "() instead of composer:" .. functionName .. "().")
		return ...
	end
	return first, ...
end

--------------------------------------------------------------------------------
-- Public functions

function composer.newScene(name)
	local scene = Scene.new(name)
	if name ~= nil and composer.loadedScenes[name] == nil then
		composer.loadedScenes[name] = scene
	end
	return scene
end

function composer.setVariable(key, value)
	if key ~= nil and value ~= nil then
		composer.variables[key] = value
	end
end

function composer.getVariable(key)
	if key == nil then
		return nil
	end
	return composer.variables[key]
end

function composer.getSceneName(which)
	if which == "current" then
		return composer._currentModule
	elseif which == "previous" then
		return composer._previousScene
	elseif which == "overlay" then
		local overlay = composer._currentOverlayScene
		return overlay and overlay.name
	end
	return nil
end

function composer.getScene(name)
	if name == nil then
		local current = composer._currentModule
		return current and composer.loadedScenes[current]
	end
	local scene = composer.loadedScenes[name]
	if not scene then
		debugPrint("getScene: The specified scene, " .. tostring(name) .. ", does not exist.")
	end
	return scene
end

function composer.removeScene(name, shouldRecycle)
	local scene = composer.loadedScenes[name]
	if not scene then
		debugPrint(tostring(name) .. "'s was not removed because it does not exist. Use composer.loadScene() or composer.gotoScene().")
		return
	end
	if scene.view then
		scene:dispatchEvent({ name = "destroy" })
		display.remove(scene.view)
		scene.view = nil
		if composer._currentScene and composer._currentModule == name then
			composer._currentScene = nil
		end
	else
		debugPrint(tostring(name) .. "'s view was not purged because it's view (display group) does not exist. "
			.. "This means it has already been purged or the view was never created.")
	end
	if not shouldRecycle then
		removeFromHistory(name)
		composer.loadedScenes[name] = nil
		package.loaded[name] = nil
	end
end

function composer.loadScene(name, doNotLoadView, params)
	if name == composer then
		error("You must use a dot (instead of a colon) when calling composer.loadScene()", 2)
	end
	checkSceneName(name, "loadScene")
	if doNotLoadView ~= nil and type(doNotLoadView) ~= "boolean" then
		params = doNotLoadView
		doNotLoadView = false
	end
	local scene = loadModule(name)
	if not doNotLoadView then
		makeView(scene, params)
		addToHistory(name)
		scene.view.isVisible = false
		composer.stage:insert(1, scene.view)
	end
	return scene
end

function composer.hideOverlay(...)
	local recycleOnly, effect, time = dropComposerArgument(..., "hideOverlay", select(2, ...))
	if type(recycleOnly) == "string" then
		recycleOnly, effect, time = false, recycleOnly, effect
	end
	local overlay = composer._currentOverlayScene
	if not overlay then
		return
	end
	composer._currentOverlayScene = nil
	local name = overlay.name
	local parent = composer.getScene()
	overlay:dispatchEvent({ name = "hide", phase = "will", sceneName = name, parent = parent })

	local function finish()
		removeModalRect()
		overlay:dispatchEvent({ name = "hide", phase = "did", sceneName = name, parent = parent })
		composer.removeScene(name, isInHistory(name) or recycleOnly and true or false)
		blockTouches(false)
	end

	local fx = effect and composer.effectList[effect]
	if fx and overlay.view then
		placeAtStart(overlay.view, fx.from)
		animate(overlay.view, fx.from, time or 500, finish)
	else
		finish()
	end
end

function composer.showOverlay(...)
	local name, options = dropComposerArgument(..., "showOverlay", select(2, ...))
	checkSceneName(name, "showOverlay")
	options = type(options) == "table" and options or {}
	composer.hideOverlay()
	blockTouches(true)
	local scene = loadModule(name)
	makeView(scene, options.params, name)
	composer._currentOverlayScene = scene
	scene.name = name
	local parent = composer.getScene()
	if options.isModal then
		removeModalRect()
		local rect = display.newRect(composer.stage, display.contentCenterX, display.contentCenterY,
			display.actualContentWidth * 1.25, display.actualContentHeight * 1.25)
		rect.isVisible = false
		rect.isHitTestable = true
		rect:addEventListener("touch", swallow)
		rect:addEventListener("tap", swallow)
		composer._modalRect = rect
	end
	local view = scene.view
	composer.stage:insert(view)
	view.isVisible = true
	scene:dispatchEvent({ name = "show", phase = "will", params = options.params, sceneName = name, parent = parent })

	local function did()
		blockTouches(false)
		scene:dispatchEvent({ name = "show", phase = "did", params = options.params, sceneName = name, parent = parent })
	end

	local fx = options.effect and composer.effectList[options.effect]
	if fx then
		placeAtStart(view, fx.to)
		animate(view, fx.to, options.time or 500, function()
			if composer._currentOverlayScene == scene then
				did()
			end
		end)
	else
		view.x, view.y = 0, 0
		did()
	end
end

-- Reloads the current scene in place, one step per frame.
local function reloadCurrent(name, options)
	local scene = composer.loadedScenes[name]
	local params = options.params
	if scene then
		scene:dispatchEvent({ name = "hide", phase = "will" })
	end
	if options.recreate == true then
		composer.removeScene(name, true)
	end
	local steps = {
		function()
			if scene then
				scene:dispatchEvent({ name = "hide", phase = "did" })
			end
		end,
		function()
			scene = loadModule(name)
			if makeView(scene, params) then
				composer._currentScene = scene.view
			end
			scene.view.isVisible = true
			placeAtStart(scene.view, nil)
		end,
		function()
			scene:dispatchEvent({ name = "show", phase = "will", params = params })
		end,
		function()
			scene:dispatchEvent({ name = "show", phase = "did", params = params })
		end,
	}
	local i = 0
	local function step()
		i = i + 1
		steps[i]()
		if i < #steps then
			timer.performWithDelay(1, step)
		end
	end
	timer.performWithDelay(1, step)
end

-- The scene change under way, if any: a function that brings it to its end at
-- once (its views at their end values, its remaining events sent in order).
-- A new change settles the one before it, so every scene hears "show" and
-- "hide" in their documented order whatever the timing.
local settleChange = nil
local changeSerial = 0

local function settlePendingChange()
	local settle = settleChange
	if settle then
		settleChange = nil
		settle()
	end
end

-- Places a view at a part's end values (those it gives).
local function placeAtEnd(view, part)
	if not part then
		return
	end
	for _, key in ipairs(kKeys) do
		local value = part[key .. "End"]
		if value ~= nil then
			view[key] = value
		end
	end
end

function composer.gotoScene(...)
	local name, options, time = dropComposerArgument(..., "gotoScene", select(2, ...))
	if type(name) == "boolean" then
		name, options, time = options, time, nil
	end
	checkSceneName(name, "gotoScene")
	composer.hideOverlay()
	if type(options) == "string" then
		options = { effect = options, time = time }
	elseif type(options) ~= "table" then
		options = {}
	end
	local effectName, effectTime = options.effect, options.time
	if not effectName then
		effectName, effectTime = "crossFade", 0
	end
	local fx = composer.effectList[effectName] or composer.effectList.crossFade
	effectTime = effectTime or 500
	local params = options.params

	settlePendingChange()

	if name == composer._currentModule and name ~= nil then
		reloadCurrent(name, options)
		return
	end

	changeSerial = changeSerial + 1
	local serial = changeSerial
	-- True once a later change has taken over from this one.
	local function superseded()
		return changeSerial ~= serial
	end

	-- The outgoing scene
	local oldName = composer._currentModule
	local oldScene = oldName and composer.loadedScenes[oldName]
	local oldView = oldScene and oldScene.view
	local previousBefore = composer._previousScene
	if oldName then
		composer._previousScene = oldName
	end
	if oldView and oldView.numChildren == 0 then
		oldView = nil
	end
	if oldView then
		for i = oldView.numChildren, 1, -1 do
			local child = oldView[i]
			if child and child.enterFrame then
				Runtime:removeEventListener("enterFrame", child)
			end
		end
	end

	local scene, view
	local outTween, inTween
	local showWillSent, finished = false, false

	local function finish()
		if finished then
			return
		end
		finished = true
		if settleChange and not superseded() then
			settleChange = nil
		end
		blockTouches(false)
		if oldScene and oldScene.view and oldName ~= composer._currentModule then
			oldScene.view.isVisible = false
		end
		if oldScene then
			oldScene:dispatchEvent({ name = "hide", phase = "did" })
		end
		if view then
			addToHistory(name)
			scene:dispatchEvent({ name = "show", phase = "did", params = params })
		end
		if composer.recycleOnSceneChange and not superseded() then
			composer.removeHidden()
		end
	end

	local function incoming()
		if showWillSent then
			return
		end
		showWillSent = true
		scene:dispatchEvent({ name = "show", phase = "will", params = params })
		if finished then
			return
		end
		if fx.hideOnOut and oldView then
			oldView.isVisible = false
		end
		view.isVisible = true
		inTween = animate(view, fx.to, effectTime, finish)
	end

	-- Brings this change to its end at once (a later change begins).
	local function settle()
		if outTween then
			transition.cancel(outTween)
		end
		if inTween then
			transition.cancel(inTween)
		end
		if view then
			if oldView then
				placeAtEnd(oldView, fx.from)
			end
			if not showWillSent then
				incoming()
			end
			if inTween then
				transition.cancel(inTween)
			end
			view.isVisible = true
			placeAtEnd(view, fx.to)
		elseif scene and scene.view then
			-- Settled from its own "create": it was made, never shown; it
			-- stays in the history so that it can be removed.
			addToHistory(name)
		end
		finish()
	end
	settleChange = settle

	if oldScene then
		oldScene:dispatchEvent({ name = "hide", phase = "will" })
		if superseded() then
			return
		end
	end
	composer._currentModule = name
	if oldView then
		composer.stage:insert(oldView)
	end

	local blocker = blockTouches(true)

	-- A scene that fails to load changes nothing: the old scene stays current.
	local loaded, result = pcall(loadModule, name)
	if not loaded then
		if settleChange == settle then
			settleChange = nil
		end
		finished = true
		composer._currentModule = oldName
		composer._previousScene = previousBefore
		blockTouches(false)
		error(result, 0)
	end
	scene = result
	if superseded() then
		return
	end

	-- A scene whose "create" fails ends the change: the outgoing scene has
	-- gone (it hears "hide did"), the failed one leaves no view behind and
	-- no scene is current.
	local created, problem = pcall(makeView, scene, params)
	if not created then
		if settleChange == settle then
			settleChange = nil
		end
		finished = true
		if scene.view then
			display.remove(scene.view)
			scene.view = nil
		end
		composer.loadedScenes[name] = nil
		package.loaded[name] = nil
		if composer._currentModule == name then
			composer._currentModule = nil
			composer._currentScene = nil
		end
		blockTouches(false)
		if oldScene then
			if oldScene.view then
				oldScene.view.isVisible = false
			end
			oldScene:dispatchEvent({ name = "hide", phase = "did" })
		end
		error(problem, 0)
	end
	if superseded() then
		-- A "create" listener went on to another scene, which settled this
		-- change and took over from it.
		return
	end
	view = scene.view
	composer._currentScene = view
	if fx.sceneAbove then
		composer.stage:insert(view)
	else
		composer.stage:insert(1, view)
	end
	blocker:toFront()
	view.isVisible = false
	placeAtStart(view, fx.to)

	if oldView then
		placeAtStart(oldView, fx.from)
		oldView.isVisible = true
		outTween = animate(oldView, fx.from, effectTime, not fx.concurrent and incoming or nil)
		if fx.concurrent then
			incoming()
		end
	else
		incoming()
	end
end

function composer.removeHidden(shouldRecycle)
	composer.hideOverlay()
	local history = {}
	for i, n in ipairs(composer.loadedSceneModules) do
		history[i] = n
	end
	local count = 0
	for i = #history, 1, -1 do
		local n = history[i]
		if n ~= composer._currentModule then
			composer.removeScene(n, shouldRecycle)
			count = count + 1
		end
	end
	if count > 0 then
		debugPrint("A total of [" .. count .. "] scene(s) have been removed.")
	else
		debugPrint("No scenes were removed.")
	end
end

-- Deprecated calls

function composer.purgeScene(name)
	print("WARNING: composer.purgeScene() is deprecated. This now calls through to composer.removeScene( true ) instead.")
	return composer.removeScene(name, true)
end

function composer.purgeAll()
	print("WARNING: composer.purgeAll() is deprecated. This now calls through to composer.removeHidden( true ) instead.")
	return composer.removeHidden(true)
end

function composer.removeAll()
	print("WARNING: composer.removeAll() is deprecated. This now calls through to composer.removeHidden( false ) instead.")
	return composer.removeHidden(false)
end

function composer.getPrevious()
	print("WARNING: composer.getPrevious() is deprecated. This now calls through to composer.getSceneName( \"previous\" ) instead.")
	return composer.getSceneName("previous")
end

function composer.getCurrentSceneName()
	print("WARNING: composer.getCurrentSceneName() is deprecated. This now calls through to composer.getSceneName( \"current\" ) instead.")
	return composer.getSceneName("current")
end

function composer.printMemUsage()
	print("WARNING: composer.printMemUsage() has been removed.")
end

--------------------------------------------------------------------------------
-- Low memory

Runtime:addEventListener("memoryWarning", function()
	if composer.recycleOnLowMemory then
		local history = composer.loadedSceneModules
		local oldest = history[1]
		if oldest and oldest ~= composer._currentModule and #history > 2 then
			debugPrint("Auto-purging scene: " .. tostring(oldest)
				.. " due to low memory. If you want to disable auto-purging on low memory, set composer.recycleOnLowMemory to false.")
			composer.removeScene(oldest, true)
		end
	elseif composer.isDebug and not composer.recycleOnSceneChange then
		debugPrint("Low memory warning received (auto-purging is disabled). You should manually purge un-needed scenes at this time.")
	end
end)

return composer
