-- The Lua half of the network library: the argument checks of the front ends
-- request, download and upload, which end in the native request_native.
local Library = require("KorvelLibrary")
local lib = Library:new({ name = "network", publisherId = "org.korvel" })

local function debugPrint(...) end
debugPrint("Lua helper loaded")

local standardMethods = { GET = true, PUT = true, POST = true, HEAD = true, DELETE = true, PATCH = true }
local warnedMethods = {}

function _network_pathForFile(filename, baseDirectory)
	debugPrint("_network_pathForFile", filename, baseDirectory)
	local isResourceFile = baseDirectory == nil or baseDirectory == system.ResourceDirectory
	local path
	if baseDirectory ~= nil then
		path = system.pathForFile(filename, baseDirectory)
	else
		path = system.pathForFile(filename)
	end
	return path, isResourceFile
end

local function check(frontEnd, condition, text, value)
	if not condition then
		error(frontEnd .. ": " .. text .. " (got " .. type(value) .. ")", 4)
	end
end

local function validate(frontEnd, url, method, listener, params, filename, baseDirectory, contentType)
	check(frontEnd, type(url) == "string", "'url' parameter must be a string", url)
	check(frontEnd, method == nil or type(method) == "string", "'method' parameter must be a string", method)
	check(frontEnd, listener == nil or type(listener) == "function" or type(listener) == "table",
		"'listener' parameter must be a function", listener)
	check(frontEnd, params == nil or type(params) == "table", "'params' parameter must be a table", params)
	check(frontEnd, filename == nil or type(filename) == "string", "'filename' parameter must be a string", filename)
	check(frontEnd, baseDirectory == nil or type(baseDirectory) == "userdata",
		"'baseDirectory' parameter must be a system directory constant", baseDirectory)
	check(frontEnd, contentType == nil or type(contentType) == "string",
		"'contentType' parameter must be a string", contentType)
end

local function normalizeMethod(frontEnd, method, default)
	if method == nil then
		return default
	end
	method = string.upper(method)
	if not standardMethods[method] and not warnedMethods[method] then
		warnedMethods[method] = true
		print("WARNING: nonstandard " .. frontEnd .. " method \"" .. method .. "\" may require custom HTTP headers")
	end
	return method
end

function lib.request(url, method, listener, params)
	validate("network.request", url, method, listener, params)
	method = normalizeMethod("network.request", method, "GET")
	return lib.request_native(url, method, listener, params)
end

function lib.download(url, method, listener, params, filename, baseDirectory)
	if type(params) == "string" then
		filename, baseDirectory, params = params, filename, nil
	end
	params = params or {}
	if type(params) == "table" then
		params.progress = params.progress and "download" or nil
		params.response = params.response or {}
		if type(params.response) == "table" then
			params.response.filename = filename
		end
	end
	baseDirectory = baseDirectory or system.DocumentsDirectory
	if baseDirectory == system.ResourceDirectory then
		print("WARNING: network.download() cannot save to system.ResourceDirectory, using system.DocumentsDirectory instead")
		baseDirectory = system.DocumentsDirectory
	end
	if type(params) == "table" and type(params.response) == "table" then
		params.response.baseDirectory = baseDirectory
	end
	validate("network.download", url, method, listener, params, filename, baseDirectory)
	method = normalizeMethod("network.download", method, "GET")
	return lib.request_native(url, method, listener, params)
end

function lib.upload(url, method, listener, params, filename, baseDirectory, contentType)
	if type(params) == "string" then
		filename, baseDirectory, contentType, params = params, filename, baseDirectory, nil
	end
	if type(baseDirectory) == "string" then
		contentType, baseDirectory = baseDirectory, nil
	end
	params = params or {}
	if type(params) == "table" then
		params.progress = params.progress and "upload" or nil
		params.body = params.body or {}
		if type(params.body) == "table" then
			params.body.filename = filename
			params.body.baseDirectory = baseDirectory
		end
		if contentType ~= nil then
			params.headers = params.headers or {}
			if type(params.headers) == "table" then
				params.headers["Content-Type"] = contentType
			end
		end
	end
	validate("network.upload", url, method, listener, params, filename, baseDirectory, contentType)
	method = normalizeMethod("network.upload", method, "POST")
	return lib.request_native(url, method, listener, params)
end

function lib.setStatusListener()
	print("WARNING: network.setStatusListener() is not supported on this platform")
end

return lib
