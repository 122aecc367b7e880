print("this line must never be printed: there is no GL context to run in")
