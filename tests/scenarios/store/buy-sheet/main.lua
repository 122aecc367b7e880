-- The Buy/Cancel sheet of the oldest waiting payment: a click on Buy grants
-- it, `store` lines of the input script still answer, the next waiting
-- payment's sheet follows, and Cancel cancels. Touches never reach the
-- scene while a sheet is up.
local store = require("store")
local frame = 0
display.newRect(160, 240, 320, 480):setFillColor(0.5, 0.2, 0.5)
display.newText("Shop", 160, 100, native.systemFont, 30)
Runtime:addEventListener("touch", function(e)
  if e.phase == "began" then print(frame, "the scene heard a touch") end
end)
store.init(function(event)
  local t = event.transaction
  print(frame, t.productIdentifier, t.state, t.errorType, t.quantity)
  store.finishTransaction(t)
end)
store.purchase({ "coins", "coins" })
Runtime:addEventListener("enterFrame", function()
  frame = frame + 1
  if frame == 8 then
    store.purchase({ "gems", "vip" })
  end
end)
