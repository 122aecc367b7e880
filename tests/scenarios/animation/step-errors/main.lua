-- A tween whose own step raises (its easing, or a write to its target) is
-- dropped after its error, so the tweens behind it carry on and none pile up.
local handled = {}
Runtime:addEventListener("unhandledError", function(event)
  handled[#handled + 1] = event.errorMessage:match("[^:]*$")
  return true
end)

local refusing = setmetatable({}, {
  __index = function() return 0 end,
  __newindex = function() error("refused write", 0) end,
})
transition.to(refusing, { x = 100, time = 10000 })
transition.to({ x = 0 }, { x = 1, time = 10000, transition = function() error("bad easing", 0) end })

local completed, made = 0, 0
local frame = 0
Runtime:addEventListener("enterFrame", function()
  frame = frame + 1
  if frame <= 30 then
    made = made + 1
    transition.to({ x = 0 }, { x = 1, time = 50, onComplete = function() completed = completed + 1 end })
  elseif frame == 40 then
    -- The runtime's error report carries engine line numbers: this case
    -- checks itself and ends with status 1 on a difference.
    local got = string.format("completed %d of %d; errors: %s; tweens left: %d", completed, made,
      table.concat(handled, ", "), #transition._transitionTable)
    local expected = "completed 30 of 30; errors: refused write, bad easing; tweens left: 0"
    if got ~= expected then
      print("step-errors: " .. got .. "   (expected " .. expected .. ")")
      os.exit(1)
    end
    print("step-errors: as expected")
  end
end)
