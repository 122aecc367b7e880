-- The engine's JSON module: dkjson's own table, with argument checks, a
-- default exception handler for encode, and prettify/decodeFile helpers.

local json = require "dkjson"

local type, pairs, error, tostring = type, pairs, error, tostring
local sort = table.sort
local open = io.open

local rawDecode = json.decode
local rawEncode = json.encode

-- The module table is shared with dkjson, so a second load must not tag the
-- version again.
if json.version:sub(-2) ~= "-1" then
	json.version = json.version .. "-1"
end

-- Text nested deeper than the parser's stack is an answer (nil, position,
-- message) like any other malformed text, not an error raised at the caller.
local function decodeText(str, pos, nullval, ...)
	if type(str) ~= "string" then
		return rawDecode(str, pos, nullval, ...)
	end
	local ok, value, nextPos, err = pcall(rawDecode, str, pos, nullval, ...)
	if not ok then
		return nil, pos or 1, tostring(value)
	end
	return value, nextPos, err
end

function json.decode(str, pos, nullval, ...)
	if str == nil then
		error("json.decode called with nil string", 2)
	end
	return decodeText(str, pos, nullval, ...)
end

-- dkjson keeps its result buffer in `state` while it encodes and takes it out
-- only when it succeeds: after an error (a failing __tojson or exception
-- handler), the next call with the same state appended to the leftover
-- buffer and answered true instead of the text, and the buffer grew with
-- every call. A buffer the caller did not give is taken out whatever
-- happens; one the caller gave is dkjson's to fill.
local function encodeOwnBuffer(value, state)
	local ok, result, message = pcall(rawEncode, value, state)
	state.buffer, state.bufferlen = nil, nil
	if not ok then
		error(result, 0)
	end
	return result, message
end

function json.encode(value, state)
	state = state or {}
	if state.exception == nil then
		state.exception = json.encodeexception
	end
	if type(state) == "table" and state.buffer == nil then
		return encodeOwnBuffer(value, state)
	end
	return rawEncode(value, state)
end

-- Numbers sort before strings, so a table with both kinds of keys still gets
-- a stable order instead of a comparison error.
local function keyLess(a, b)
	local ta, tb = type(a), type(b)
	if ta ~= tb then
		if ta == "number" then
			return true
		elseif tb == "number" then
			return false
		end
		return ta < tb
	end
	if ta == "number" or ta == "string" then
		return a < b
	end
	return tostring(a) < tostring(b)
end

function json.prettify(obj)
	if obj == nil then
		error("json.prettify called with nil string", 2)
	end
	local value = obj
	if type(obj) == "string" then
		local decoded, nextPos, err = rawDecode(obj)
		if err then
			error("json.prettify: invalid input: " .. tostring(err), 2)
		end
		-- Only white space may follow the value.
		if nextPos and obj:find("[^ \t\r\n]", nextPos) then
			-- The global is looked up at call time: the engine may replace print.
			print("Warning: json.prettify: extra data at end of JSON")
			return nil
		end
		value = decoded
	elseif type(obj) ~= "table" then
		error("json.prettify takes a string or a table (got " .. type(obj) .. ")", 2)
	end

	local keys = {}
	if type(value) == "table" then
		for k in pairs(value) do
			keys[#keys + 1] = k
		end
		sort(keys, keyLess)
	end
	return json.encode(value, { indent = true, keyorder = keys })
end

function json.decodeFile(path, pos, nullval, ...)
	local file, openErr = open(path, "r")
	if not file then
		return nil, 0, "Cannot open file " .. tostring(openErr)
	end
	-- A directory opens but cannot be read.
	local contents, readErr = file:read("*a")
	file:close()
	if not contents then
		return nil, 0, "Cannot open file " .. tostring(readErr)
	end
	local value, nextPos, err = decodeText(contents, pos, nullval, ...)
	if err then
		return nil, nextPos, err
	end
	return value, 0, nil
end

return json
