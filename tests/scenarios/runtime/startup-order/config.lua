print("config.lua runs first; application is a " .. type(application))
application = { content = { width = 320, height = 480, fps = 60 } }
