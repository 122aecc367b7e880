-- A second picker asked for while one is shown is refused: each listener
-- hears exactly one answer, the first the picker's own.
media.save("photo.png", system.ResourceDirectory)
local function listener(name)
	return function(event)
		print(name, event.name, event.completed, event.target ~= nil)
	end
end
media.selectPhoto({ mediaSource = media.PhotoLibrary, listener = listener("a") })
media.selectPhoto({ mediaSource = media.PhotoLibrary, listener = listener("b") })
media.selectPhoto({ mediaSource = media.PhotoLibrary, listener = { completion = function(self, event)
	print("table", event.completed)
end } })
