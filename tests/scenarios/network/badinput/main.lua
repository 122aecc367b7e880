-- Wrong arguments: front-end errors at the caller, native problems logged
-- one line each, nothing started and no event sent.
local function try(label, f)
	local ok, err = pcall(f)
	print(label .. ": " .. (ok and "ok " .. tostring(err) or err))
end
local function listener(e)
	print("unexpected event " .. tostring(e.phase))
end

local cases = {
	{ "url number", function() return network.request(42) end },
	{ "method table", function() return network.request("http://127.0.0.1:1/", {}) end },
	{ "listener number", function() return network.request("http://127.0.0.1:1/", "GET", 5) end },
	{ "params string", function() return network.request("http://127.0.0.1:1/", "GET", listener, "x") end },
	{ "download filename", function() return network.download("http://127.0.0.1:1/", "GET", listener, {}, 7) end },
	{ "download dir", function() return network.download("http://127.0.0.1:1/", "GET", listener, {}, "f", "dir") end },
	{ "upload type", function() return network.upload("http://127.0.0.1:1/", "POST", listener, {}, "f", system.DocumentsDirectory, 9) end },
}
for _, c in ipairs(cases) do
	try(c[1], c[2])
end

local nativeCases = {
	{ "bodyType and timeout", function() return network.request("http://127.0.0.1:1/", "GET", listener, { bodyType = "xml", timeout = "soon" }) end },
	{ "progress", function() return network.request("http://127.0.0.1:1/", "GET", listener, { progress = "sideways" }) end },
	{ "request_native 42", function() return network.request_native(42) end },
	{ "not a url", function() return network.request("not a url") end },
	{ "ftp", function() return network.request("ftp://127.0.0.1/x") end },
	{ "secret url", function() return network.request("gopher://me:pw@127.0.0.1/x?key=1") end },
	{ "bad header", function() return network.request("http://127.0.0.1:1/", "GET", listener, { headers = { ["X-A"] = "a\r\nX-Injected: 1" } }) end },
	{ "bad header name", function() return network.request("http://127.0.0.1:1/", "GET", listener, { headers = { ["X A"] = "1" } }) end },
	{ "bad method", function() return network.request_native("http://127.0.0.1:1/", "GET /x", listener) end },
	{ "charset", function() return network.request("http://127.0.0.1:1/", "POST", listener, { headers = { ["Content-Type"] = "text/plain; charset=no-such-set" }, body = "x" }) end },
	{ "not encodable", function() return network.request("http://127.0.0.1:1/", "POST", listener, { headers = { ["Content-Type"] = "text/plain; charset=US-ASCII" }, body = "caf\195\169" }) end },
	{ "not utf-8", function() return network.request("http://127.0.0.1:1/", "POST", listener, { headers = { ["Content-Type"] = "text/plain" }, body = "\255\254" }) end },
	{ "body number", function() return network.request("http://127.0.0.1:1/", "POST", listener, { body = 5 }) end },
	{ "response string", function() return network.request("http://127.0.0.1:1/", "GET", listener, { response = "f.txt" }) end },
	{ "response no filename", function() return network.request("http://127.0.0.1:1/", "GET", listener, { response = {} }) end },
	-- A NUL would cut these where they become C strings: refused whole.
	{ "nul in url", function() return network.request("http://127.0.0.1:1/?body=A\0B", "GET", listener) end },
	{ "nul in method", function() return network.request_native("http://127.0.0.1:1/", "GET\0junk", listener) end },
	{ "nul in filename", function() return network.download("http://127.0.0.1:1/", "GET", listener, "x\0y.txt") end },
	{ "handleRedirects", function() return network.request("http://127.0.0.1:1/", "GET", listener, { handleRedirects = 1 }) end },
	{ "headers number", function() return network.request("http://127.0.0.1:1/", "GET", listener, { headers = 1 }) end },
	{ "cancel abc", function() return network.cancel("abc") end },
	{ "status host", function() return network.setStatusListener(5, listener) end },
	{ "status listener", function() return network.setStatusListener("127.0.0.1", 5) end },
	{ "status nil never set", function() return network.setStatusListener("never.example", nil) end },
}
for _, c in ipairs(nativeCases) do
	print("-- " .. c[1])
	try(c[1], c[2])
end

local frames = 0
Runtime:addEventListener("enterFrame", function()
	frames = frames + 1
	if frames == 30 then
		print("done")
		native.requestExit()
	end
end)
