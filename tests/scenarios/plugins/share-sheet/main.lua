-- The share sheet offers what its items allow: Copy for strings and URLs,
-- Save Image for images, then Cancel. Save Image writes a PNG into the
-- pictures folder; Copy puts the texts, one a line, on the clipboard (this
-- headless run's own, which a focused text box pastes from).
local frame = 0
display.newRect(160, 240, 320, 480):setFillColor(0.8, 0.4, 0.2)
local field = native.newTextBox(160, 50, 280, 60)
field.isEditable = true
native.setKeyboardFocus(field)
Runtime:addEventListener("touch", function(e)
  if e.phase == "began" then print(frame, "the scene heard a touch") end
end)

local function readPicture()
  local f = io.open("home/Pictures/share-sheet-1.png", "rb")
  if not f then return "no file" end
  local bytes = f:read("*a")
  f:close()
  local w = bytes:byte(17) * 16777216 + bytes:byte(18) * 65536 + bytes:byte(19) * 256 + bytes:byte(20)
  local h = bytes:byte(21) * 16777216 + bytes:byte(22) * 65536 + bytes:byte(23) * 256 + bytes:byte(24)
  return bytes:sub(2, 4) .. " " .. w .. "x" .. h
end

native.showPopup("activity", {
  items = { { type = "string", value = "Score 1200" }, { type = "url", value = "https://example.org/game" },
            { type = "image", value = { filename = "card.png", baseDir = system.ResourceDirectory } } },
  listener = function(e)
    print(frame, e.type, e.action, e.activity, readPicture())
    native.showPopup("activity", {
      items = { { type = "string", value = "Score 1200" }, { type = "url", value = "https://example.org/game" } },
      excludedActivities = { "UIActivityTypeSaveToCameraRoll" },
      listener = function(e2) print(frame, e2.type, e2.action, e2.activity) end,
    })
  end,
})
Runtime:addEventListener("enterFrame", function()
  frame = frame + 1
  if frame == 30 then print(frame, "pasted:", (field.text:gsub("\n", "|"))) end
end)
