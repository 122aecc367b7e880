-- A damaged preference file is moved aside and replaced; the call that found
-- it goes on and succeeds, and the game can save again.
print(system.setPreferences("app", { volume = 1 }))
print(system.getPreference("app", "volume", "number"))
local path = system.pathForFile(".preferences.sqlite3.corrupt", system.ApplicationSupportDirectory)
local file = io.open(path, "rb")
print(#file:read("*a"))
file:close()
