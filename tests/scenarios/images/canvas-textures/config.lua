application = { content = { width = 200, height = 200 } }
