-- The scene class of composer: a listener object with a view, which can also
-- build its objects from a JSON scene file (".ccscene").

local type, pairs, ipairs, tostring, unpack = type, pairs, ipairs, tostring, unpack

-- The listener class every Runtime-like object shares.
local Listener = Runtime._super

local Scene = Listener:newClass()
Scene.__index = Scene

function Scene.new(name)
	local scene = setmetatable({}, Scene)
	scene._objects = {}
	scene._tags = {}
	scene._names = {}
	scene._hasPhysics = false
	if type(name) == "string" then
		scene._composerFileName = name:gsub("%.", "/") .. ".ccscene"
	end
	return scene
end

--------------------------------------------------------------------------------
-- Scene files

function Scene:loadFile(file, baseDir)
	local path = system.pathForFile(file, baseDir or system.ResourceDirectory)
	if not path then
		return nil, "file not found: " .. tostring(file)
	end
	local f = io.open(path, "rb")
	if not f then
		return nil, "cannot open " .. tostring(file)
	end
	local text = f:read("*a")
	f:close()
	local json = require("json")
	local data, _, message = json.decode(text)
	if type(data) ~= "table" then
		return nil, message or "not a scene description"
	end
	return data
end

local function color(object, method, c)
	if type(c) == "table" and type(object[method]) == "function" then
		object[method](object, c[1] or 0, c[2] or 0, c[3] or 0, c[4] or 1)
	end
end

local function register(scene, description, object)
	if description.tag ~= nil then
		local list = scene._tags[description.tag]
		if not list then
			list = {}
			scene._tags[description.tag] = list
		end
		list[#list + 1] = object
	end
	if description.name ~= nil then
		local list = scene._names[description.name]
		if not list then
			list = {}
			scene._names[description.name] = list
		end
		list[#list + 1] = object
	end
end

function Scene:startPhysics()
	if not self._hasPhysics then
		local physics = require("physics")
		physics.start()
		self._hasPhysics = true
	end
	return require("physics")
end

local function addBody(scene, object, d)
	local physics = scene:startPhysics()
	local params = { bounce = d.bounce, density = d.density, friction = d.friction }
	if d.radius then
		params.radius = d.radius
	elseif type(d.bodyShape) == "table" then
		local shape = {}
		local sx, sy = d.xScale or 1, d.yScale or 1
		for i = 1, #d.bodyShape, 2 do
			shape[i] = d.bodyShape[i] * sx
			shape[i + 1] = (d.bodyShape[i + 1] or 0) * sy
		end
		params.shape = shape
	end
	physics.addBody(object, d.bodyType or "dynamic", params)
	for _, key in ipairs({ "isSensor", "isBullet", "isFixedRotation", "isBodyActive", "linearDamping",
		"angularDamping", "isSleepingAllowed", "isAwake" }) do
		if d[key] ~= nil then
			object[key] = d[key]
		end
	end
	if d.hasJoint then
		object:addEventListener("touch", function(event)
			local physics = require("physics")
			if event.phase == "began" then
				display.getCurrentStage():setFocus(object, event.id)
				object._touchJoint = physics.newJoint("touch", object, event.x, event.y)
				if object._touchJoint then
					object._touchJoint.maxForce = d.maxForce or object._touchJoint.maxForce
					object._touchJoint.frequency = d.frequency or object._touchJoint.frequency
					object._touchJoint.dampingRatio = d.dampingRatio or object._touchJoint.dampingRatio
				end
			elseif object._touchJoint then
				if event.phase == "moved" then
					object._touchJoint:setTarget(event.x, event.y)
				elseif event.phase == "ended" or event.phase == "cancelled" then
					display.getCurrentStage():setFocus(object, nil)
					object._touchJoint:removeSelf()
					object._touchJoint = nil
				end
			end
			return true
		end)
	end
end

function Scene:createObject(d)
	local kind = d.type or "image"
	local object
	if kind == "image" then
		object = display.newImage(d.imageFile, d.baseDir or system.ResourceDirectory, d.x or 0, d.y or 0)
	elseif kind == "rect" then
		object = display.newRect(0, 0, d.rectWidth or 0, d.rectHeight or 0)
	elseif kind == "circle" then
		object = display.newCircle(0, 0, d.circleRadius or 0)
	elseif kind == "line" then
		object = display.newLine(d.x1 or 0, d.y1 or 0, d.x2 or 0, d.y2 or 0)
	elseif kind == "text" then
		local font = native.systemFont
		if d.font == "native.systemFontBold" then
			font = native.systemFontBold
		elseif type(d.font) == "string" and d.font ~= "native.systemFont" then
			font = d.font
		end
		object = display.newText(tostring(d.text or ""), 0, 0, font, d.size or 14)
	elseif kind == "group" then
		object = display.newGroup()
	end
	if not object then
		return nil
	end
	if kind ~= "group" and (kind ~= "line" or d.x or d.y) then
		object.x, object.y = d.x or 0, d.y or 0
	end
	if d.rotation then
		object.rotation = d.rotation
	end
	color(object, "setFillColor", d.fillColor)
	if d.strokeColor then
		color(object, "setStrokeColor", d.strokeColor)
		object.strokeWidth = d.strokeWidth or 1
	end
	if d.lineColor then
		color(object, "setStrokeColor", d.lineColor)
		object.strokeWidth = d.lineWidth or object.strokeWidth
	end
	color(object, "setFillColor", d.textColor)
	if d.alpha then
		object.alpha = d.alpha
	end
	if d.xScale then
		object.xScale = d.xScale
	end
	if d.yScale then
		object.yScale = d.yScale
	end
	if d.isVisible ~= nil then
		object.isVisible = d.isVisible
	end
	if d.fillEffect and object.fill then
		object.fill.effect = d.fillEffect
	end
	if d.physicsEnabled then
		addBody(self, object, d)
	end
	register(self, d, object)
	self._objects[#self._objects + 1] = { object = object, description = d }
	return object
end

local function createChildren(scene, objects, description, parent)
	for _, id in ipairs(description.children or {}) do
		-- A child is given by its id or described in place.
		local child = type(id) == "table" and id or objects[id]
		if type(child) == "table" then
			local object = scene:createObject(child)
			if object then
				parent:insert(object)
				if child.type == "group" then
					createChildren(scene, objects, child, object)
				end
			end
		end
	end
end

function Scene:load(file, baseDir)
	local data, message = self:loadFile(file, baseDir)
	self._objects = {}
	self._tags = {}
	self._names = {}
	self._hasPhysics = false
	if not data then
		print("ERROR: " .. tostring(message))
		return nil
	end
	local objects = data.objects or data
	local root = objects.id1
	if type(root) ~= "table" then
		return nil
	end
	local view = self.view
	if not view then
		view = display.newGroup()
		self.view = view
	end
	if root.bgColor then
		local bg = display.newRect(view, display.contentCenterX, display.contentCenterY, display.contentWidth, display.contentHeight)
		color(bg, "setFillColor", root.bgColor)
		bg:toBack()
	end
	if root.xGravity or root.yGravity then
		local physics = self:startPhysics()
		physics.setGravity(root.xGravity or 0, root.yGravity or 0)
	end
	createChildren(self, objects, root, view)
	return view
end

function Scene:computeTransitions()
	for _, entry in ipairs(self._objects) do
		local d = entry.description
		if type(d.transition) == "table" or d.time then
			local params = {}
			for k, v in pairs(type(d.params) == "table" and d.params or {}) do
				params[k] = v
			end
			if type(d.transition) == "table" then
				for k, v in pairs(d.transition) do
					params[k] = v
				end
			end
			params.time = params.time or d.time
			params.delay = params.delay or d.delay
			transition.to(entry.object, params)
		end
	end
end

function Scene:getObjectsByTag(tag)
	local list = self._tags[tag] or {}
	return { unpack(list) }
end

function Scene:getObjectByTag(tag)
	local list = self._tags[tag]
	return list and list[1]
end

function Scene:getObjectsByName(name)
	local list = self._names[name] or {}
	return { unpack(list) }
end

function Scene:getObjectByName(name)
	local list = self._names[name]
	return list and list[1]
end

function Scene:getGroupByName(name)
	for _, object in ipairs(self._names[name] or {}) do
		if object.numChildren then
			return object
		end
	end
	return nil
end

return Scene
