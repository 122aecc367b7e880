print("looping")
