-- display.loadRemoteImage downloads a file and shows it as the event's target.
local port = io.open("port"):read("*a")
display.loadRemoteImage("http://127.0.0.1:" .. port .. "/png", "GET", function(e)
	print("phase=" .. e.phase .. " isError=" .. tostring(e.isError) .. " target=" .. type(e.target))
	if e.target then
		print("size=" .. e.target.width .. "x" .. e.target.height .. " at " .. e.target.x .. "," .. e.target.y)
		e.target.xScale, e.target.yScale = 20, 20
	end
	display.loadRemoteImage("http://127.0.0.1:" .. port .. "/404", "GET", function(e2)
		print("404 phase=" .. e2.phase .. " status=" .. e2.status .. " target=" .. type(e2.target))
		-- A resource folder target: the download goes to the documents
		-- folder, and the image is loaded from there.
		display.loadRemoteImage("http://127.0.0.1:" .. port .. "/png", "GET", function(e3)
			print("resource target: isError=" .. tostring(e3.isError) .. " target=" .. type(e3.target)
				.. " in documents=" .. tostring(e3.response.baseDirectory == system.DocumentsDirectory))
			native.requestExit()
		end, "res.png", system.ResourceDirectory)
	end, "missing.png", system.TemporaryDirectory)
end, "remote.png", system.TemporaryDirectory, 160, 240)
