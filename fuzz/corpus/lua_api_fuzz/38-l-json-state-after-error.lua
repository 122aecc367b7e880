--lua
local json = require("json")
local options = { indent = true }
pcall(json.encode, setmetatable({}, { __tojson = function() error("no") end }), options)
for i = 1, 3 do
  local text = json.encode({ i, "x" }, options)
  if type(text) ~= "string" then error("json.encode answered " .. tostring(text)) end
end
