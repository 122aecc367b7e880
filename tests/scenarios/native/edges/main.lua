-- Native objects at the edges: sizes far beyond the screen are drawn from
-- the part the screen shows, sizes and places that are not finite numbers are
-- refused, a map asked for a tiny span still draws, and a long alert keeps
-- its buttons on the screen.
local function try(label, f, ...)
	local ok, message = pcall(f, ...)
	print(label, ok, ok and "" or message)
end

local huge = native.newTextField(160, 240, 1e6, 1e5)
print("huge field", huge.width, huge.height)
local grown = native.newTextField(160, 60, 100, 30)
grown.width = 1e6
grown.height = 1e5
print("grown", grown.width, grown.height)
grown.width = 0 / 0
grown.height = math.huge
print("kept", grown.width, grown.height)
grown:removeSelf()
local wide = native.newTextField(10, 10, 1e30, 10)
print("wide", wide.width)
print("beyond a float", native.newTextField(10, 10, 1e300, 10))
try("nan width", native.newTextField, 10, 10, 0 / 0, 10)
try("infinite x", native.newTextBox, math.huge, 10, 10, 10)
try("nan popup", native.showWebPopup, 0, 0 / 0, 100, 100, "http://x/")
try("infinite popup", native.showWebPopup, -math.huge, 0, math.huge, 100, "http://x/")
native.showWebPopup(0, 0, 1e6, 1e5, "http://x/")

local map = native.newMapView(160, 240, 300, 400)
map:setRegion(37.47, 122.12, 1e-15, 1e-15)
try("nan marker", map.addMarker, map, 0 / 0, 0 / 0)
try("infinite region", map.setRegion, map, 37, 122, math.huge, 1)
print("marker", map:addMarker(37.47, 122.12))

native.showAlert("T", string.rep("word ", 300), { "OK" }, function(event)
	print("alert", event.action, event.index)
end)
