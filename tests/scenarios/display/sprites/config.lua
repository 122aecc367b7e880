application = { content = { width = 100, height = 100, fps = 60 } }
