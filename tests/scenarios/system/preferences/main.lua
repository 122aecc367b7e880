-- Values keep their type in the "app" category; wrong arguments are logged
-- and answered with nil or false, never raised.
print(system.setPreferences("app", { volume = 0.25, muted = true, name = "Ada", bad = {} }))
print(system.getPreference("app", "volume", "number"), system.getPreference("app", "volume"))
print(system.getPreference("app", "muted"), system.getPreference("app", "muted", "boolean"),
	system.getPreference("app", "muted", "number"))
print(system.getPreference("app", "name", "number"))
print(system.getPreference("app", "never"))
print(system.getPreference("app", "muted", "integer"))
print(system.getPreference("app", "muted", 5))
print(system.getPreference("", "x"), system.getPreference("app", ""))
print(system.getPreference("App", "volume"))
print(type(system.getPreference("locale", "language")), type(system.getPreference("ui", "language")))

print(system.setPreferences("ui", { language = "fr" }))
print(system.setPreferences("app", {}))
print(system.setPreferences("app", "volume"))
print(system.setPreference("app", "x", 1), system.deletePreference())

print(system.deletePreferences("app", { "volume", 5, "" }))
print(system.getPreference("app", "volume"), system.getPreference("app", "name"))
print(system.deletePreferences("app", {}))
print(system.deletePreferences("locale", { "language" }))
local binary = "a\0b"
system.setPreferences("app", { binary = binary })
print(system.getPreference("app", "binary") == binary)
