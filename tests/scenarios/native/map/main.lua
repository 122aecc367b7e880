-- A map view: marker ids, marker images, mapType, lookups that answer on a
-- later frame with an error (no geocoding here), taps on the map and on a
-- marker, a drag that moves the region, and the user's location from the
-- input's location lines. Touches on the map never reach Runtime.
display.setDefault("background", 0.2, 0.2, 0.25)
Runtime:addEventListener("touch", function(event)
    print("Runtime touch", event.phase, event.x, event.y)
end)

local m = native.newMapView(160, 240, 300, 400)
print("bounds", m.contentBounds.xMin, m.contentBounds.yMin, m.contentBounds.xMax, m.contentBounds.yMax)
print("defaults", m.mapType, m.isZoomEnabled, m.isScrollEnabled, m.isLocationUpdating,
    m.isLocationVisible)

local function onMarker(event)
    print("mapMarker", event.name, event.type, event.markerId,
        string.format("%.3f %.3f", event.latitude, event.longitude))
end
print("marker", m:addMarker(37.472, 122.118, { title = "First" }))
print("marker", m:addMarker(37.468, 122.123))
m:removeMarker(1)
print("marker", m:addMarker(37.472, 122.118, { title = "Pin three", subtitle = "has a listener",
    listener = onMarker }))
print("bad image", m:addMarker(37.47, 122.11, { imageFile = "no-such-marker.png" }))
print("marker", m:addMarker(37.466, 122.116, { imageFile = { filename = "flag.png",
    baseDir = system.ResourceDirectory } }))

local types = {}
for _, value in ipairs({ "satellite", "hybrid", false, "terrain" }) do
    m.mapType = value
    types[#types + 1] = m.mapType
end
print("mapType", table.concat(types, " "))

print("requestLocation bad listener", pcall(m.requestLocation, m, "Paris", 42))
print("requestLocation bad address", pcall(m.requestLocation, m, nil, function() end))
m:requestLocation("Paris", function(event)
    print("request answered", event.name, event.type, event.isError, event.errorMessage,
        event.request, event.latitude)
end)
m:nearestAddress(37.47, 122.12, { mapAddress = function(self, event)
    print("address answered", event.name, event.isError, event.errorMessage, event.street)
end })
print("lookups asked")
print("getAddressLocation", m:getAddressLocation("Paris"))
local where = m:getUserLocation()
print("user location", where.errorCode, where.errorMessage)
m.isLocationUpdating = true

m:addEventListener("mapLocation", function(event)
    print("mapLocation", event.type, event.isError,
        string.format("%.4f %.4f", event.latitude, event.longitude))
end)

local frame = 0
Runtime:addEventListener("enterFrame", function()
    frame = frame + 1
    if frame == 6 then
        local u = m:getUserLocation()
        print("user location", string.format("%.4f %.4f", u.latitude, u.longitude), u.altitude,
            u.accuracy, u.time, u.isUpdating, m.isLocationVisible)
    elseif frame == 11 then
        m:setRegion(37.5, 122.2, 0.02, 0.02, false)
    elseif frame == 14 then
        local u = m:getUserLocation()
        print("user location", u.errorCode, u.errorMessage, m.isLocationVisible)
        m:setCenter(37.47, 122.12, true)
        m:setRegion(37.47, 122.12, 0.01, -1, true) -- a span not above 0 keeps the old one
        m:setRegion(37.47, 122.12, 0.01, 0.01)
        m:removeAllMarkers()
    elseif frame == 16 then
        native.requestExit()
    end
end)
