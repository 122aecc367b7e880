-- Without build.settings the name and version are empty and there is no bundle id.
print(system.getInfo("appName"), system.getInfo("appVersionString"), system.getInfo("bundleID"))
