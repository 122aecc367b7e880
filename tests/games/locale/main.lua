-- The locale as the game sees it through system.getInfo and the preferences.
print("locale", system.getPreference("locale", "identifier"), system.getPreference("locale", "language"),
    system.getPreference("locale", "country"), system.getPreference("ui", "language"))
print("codes", system.getInfo("isoLanguageCode"), system.getInfo("isoCountryCode"))
