-- Photo and video pickers answered by the input player, the pictures folder
-- under --home, and the destinations a picked picture is written to.
local docs = system.DocumentsDirectory

local function fileHead(name, dir)
	local f = io.open(system.pathForFile(name, dir), "rb")
	if not f then
		return "missing"
	end
	local head = f:read(2)
	f:close()
	return string.format("%02X%02X", head:byte(1), head:byte(2))
end

local function fields(e)
	local keys = {}
	for k in pairs(e) do
		keys[#keys + 1] = k
	end
	table.sort(keys)
	return table.concat(keys, ",")
end

print("library before save", media.hasSource(media.PhotoLibrary))
print("camera", media.hasSource(media.Camera))
media.save("no-such-photo.png")
media.save("photo.png", system.ResourceDirectory)
print("library after save", media.hasSource(media.SavedPhotosAlbum))

local steps
local function nextStep()
	local step = table.remove(steps, 1)
	if step then
		step()
	end
end

steps = {
	-- pick photo.png: a new image object of the picture's size
	function()
		media.selectPhoto({ listener = function(e)
			print("selectPhoto", fields(e), e.completed, e.target.width, e.target.height)
			e.target:removeSelf()
			nextStep()
		end })
	end,
	-- written as JPEG by its ending (any case), no target
	function()
		media.selectPhoto({
			mediaSource = media.SavedPhotosAlbum,
			destination = { baseDir = docs, filename = "out.JPEG" },
			listener = function(e)
				print("out.JPEG", fields(e), e.completed, fileHead("out.JPEG", docs))
				nextStep()
			end,
		})
	end,
	-- pick cancel: completed false only
	function()
		media.show(media.PhotoLibrary, function(e)
			print("cancel", fields(e), e.completed)
			nextStep()
		end)
	end,
	-- a clip: file URL, whole seconds, size in bytes
	function()
		media.selectVideo({ listener = function(e)
			print("selectVideo", fields(e), e.completed, e.url:match("^file://.*/clip%.mkv$") ~= nil,
				e.duration, e.fileSize)
			nextStep()
		end })
	end,
	-- a picture that cannot be read
	function()
		media.selectPhoto({ listener = function(e)
			print("corrupt", fields(e), e.completed)
			nextStep()
		end })
	end,
	-- refused destinations: an unknown ending, outside its directory, the
	-- resource directory
	function()
		media.show(media.PhotoLibrary, { listener = function(e)
			print("out.gif", fields(e), e.completed, fileHead("out.gif", docs))
			nextStep()
		end }, { baseDir = docs, filename = "out.gif" })
	end,
	function()
		media.selectPhoto({
			destination = { baseDir = docs, filename = "../escape.png" },
			listener = function(e)
				print("escape", fields(e), e.completed)
				nextStep()
			end,
		})
	end,
	function()
		media.selectPhoto({
			destination = { baseDir = system.ResourceDirectory, filename = "copy.png" },
			listener = function(e)
				print("resource", fields(e), e.completed)
				nextStep()
			end,
		})
	end,
	-- a touch on the chooser's first row picks the first file of the
	-- pictures folder (the copy media.save made)
	function()
		media.selectPhoto({ listener = function(e)
			print("touched", e.completed, e.target and e.target.width, e.target and e.target.height)
			nextStep()
		end })
	end,
	-- a file that is not there leaves the picker open
	function()
		media.selectPhoto({ listener = function(e)
			print("after a missing file", e.completed)
			nextStep()
		end })
	end,
	-- no camera: nothing is shown and no event comes
	function()
		media.capturePhoto({ listener = function()
			print("never")
		end })
		media.captureVideo({ preferredQuality = "best", listener = function()
			print("never")
		end })
		media.captureVideo({ preferredQuality = 2 })
		print("done")
	end,
}
nextStep()
