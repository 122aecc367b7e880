-- build.settings whose table fails when read: a warning naming the file and
-- the key, and the game starts with the defaults.
print("launch", display.contentWidth, display.contentHeight)
