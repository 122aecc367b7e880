-- The game ends with one of everything still pending: a payment nobody
-- answered, an alert, a text field holding the keyboard, a video playing,
-- a download under way, a web popup and a scheduled notification. The run
-- ends cleanly (status 0) and says what was dropped.
local store = require("store")
store.init(function(event)
	print("store", event.transaction.state)
end)
store.purchase({ "gems" })

native.showAlert("Still here", "Nobody answers", { "OK" }, function()
	print("alert answered")
end)

local field = native.newTextField(160, 60, 200, 30)
native.setKeyboardFocus(field)

local video = native.newVideo(160, 200, 160, 120)
video:load("clip.mkv")
video:play()

local port = io.open("port"):read("*a")
network.download("http://127.0.0.1:" .. port .. "/silent?headers=1&for=20", "GET", function(event)
	print("download", event.phase)
end, "pending.txt", system.DocumentsDirectory)

native.showWebPopup(10, 300, 150, 150, "http://example.test/page")

local notifications = require("plugin.notifications")
notifications.scheduleNotification(60, { alert = "later" })

Runtime:addEventListener("enterFrame", function(event)
	if event.frame == 3 then
		print("all pending at frame 3")
	end
end)
