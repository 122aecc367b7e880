-- The system library's smaller functions answer as this host can.
print(system.getInfo("build"), system.getInfo("version"), system.getInfo("environment"))
print(system.getInfo("graphicsPipelineVersion"), system.getInfo("supportsScreenCapture"),
	system.getInfo("targetAppStore"))
print(select("#", system.getInfo()))
print(type(system.getTimer()))

system.setAccelerometerInterval(5)
system.setAccelerometerInterval(500)
system.setAccelerometerInterval(60)
system.setGyroscopeInterval(0)

print(system.orientation)
system.orientation = "landscapeLeft"
print(system.orientation)
system.custom = 1
print(system.custom)

print(system.hasEventSource("key"), system.hasEventSource("accelerometer"), system.hasEventSource("bogus"), system.hasEventSource("orientation"))
system.beginListener("bogus")
system.activate("multitouch")
system.deactivate("multitouch")

print(system.openURL(5), system.openURL(""))
print(system.canOpenURL(""), system.canOpenURL("not a url"))

print(system.getIdleTimer())
system.setIdleTimer(false)
print(system.getIdleTimer())
system.setTapDelay(-1)
print(system.getTapDelay())
system.setTapDelay(0.25)
print(system.getTapDelay())
system.vibrate()
system.setLocationAccuracy(-5)
system.setLocationThreshold(10)

print(type(system.scheduleNotification(60, { alert = "hi" })))
system.cancelNotification()
print(pcall(system.cancelNotification, nil))

print(system.request())
print(system.request(5))
print(system.request("validateResourceFile", { filename = "main.lua", size = 1 }))
print(#system.getInputDevices())
print(type(system.newEventDispatcher()))
