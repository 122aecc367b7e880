print("can activity", native.canShowPopup("activity"), native.canShowPopup("activity", "UIActivityTypeMail"))
print("no options", pcall(native.showPopup, "activity"))
native.showPopup("activity", {
  items = { { type = "string", value = "hello" }, "loose", { value = "x" },
            { type = "video", value = "x" }, { type = "url", value = "https://example.org" } },
  excludedActivities = { "UIActivityTypeMail", 5 },
  permittedArrowDirections = { "up", "left" },
  listener = function(e) print("activity", e.name, e.type, e.action, e.activity) end,
})
print("social string", pcall(native.canShowPopup, "social", "twitter"))
print("social number", pcall(native.canShowPopup, "social", 5))
print("social name only", pcall(native.canShowPopup, "social"))
print("social unknown", pcall(native.canShowPopup, "social", "myspace"))
print("show no service", pcall(native.showPopup, "social", { message = "m" }))
print("show bad service", pcall(native.showPopup, "social", { service = "myspace" }))
-- A refused service keeps no listener: once the script lets go of them,
-- nothing holds the listeners of the refused calls.
local held = setmetatable({}, { __mode = "k" })
local function refused()
  for _, options in ipairs({ { message = "m" }, { service = "myspace" }, { service = 5 } }) do
    options.listener = function() print("never") end
    held[options.listener] = true
    pcall(native.showPopup, "social", options)
  end
end
refused()
collectgarbage()
collectgarbage()
print("listeners kept after refused services", next(held) ~= nil)
native.showPopup("social", { service = "facebook", message = "hi",
                             listener = function(e) print("social", e.name, e.type, e.action) end })
timer.performWithDelay(100, function()
  native.showPopup("activity", { items = { { type = "string", value = "again" } },
    listener = function(e) print("second", e.action, e.activity) end })
end)
