-- Prints the game's device id, its hardware id and the stored installation id.
print("ids", system.getInfo("deviceID"), system.getInfo("hardwareId"),
    system.getPreference("app", "KorvelID"))
