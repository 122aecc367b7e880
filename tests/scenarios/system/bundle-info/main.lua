-- The game's name, version and bundle id come from build.settings.
print(system.getInfo("appName"), system.getInfo("appVersionString"), system.getInfo("bundleID"))
