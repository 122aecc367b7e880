-- A build.settings that never ends is stopped; the game runs with the defaults.
print(system.getInfo("appName"), system.getInfo("appVersionString"), system.getInfo("bundleID"))
