print("config only")
