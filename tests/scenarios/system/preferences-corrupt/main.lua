-- A damaged preference file is reported, not replaced, and the game goes on.
print(system.getPreference("app", "volume"))
print(system.setPreferences("app", { volume = 1 }))
local path = system.pathForFile(".preferences.sqlite3", system.ApplicationSupportDirectory)
local file = io.open(path, "rb")
print(#file:read("*a"))
file:close()
