-- A later run finds what an earlier one stored.
print(system.getPreference("app", "highScore", "number"), system.getPreference("app", "player"))
