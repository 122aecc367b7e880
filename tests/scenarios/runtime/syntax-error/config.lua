application = { content = {
