application = {}
