-- Numbers read back as text keep the digits that tell them apart; a boolean
-- reads as "true" and as the number 1.
local values = { 1234567, 1000000, 0.1, -2.5, 123456789012, 1e21, 1 / 3 }
local stored = {}
for i, v in ipairs(values) do
    stored["n" .. i] = v
end
stored.flag = true
print(system.setPreferences("app", stored))
for i = 1, #values do
    print(system.getPreference("app", "n" .. i), system.getPreference("app", "n" .. i, "number") == values[i])
end
print(system.getPreference("app", "flag"), system.getPreference("app", "flag", "number"),
    system.getPreference("app", "flag", "boolean"))

-- Refused before the store: keys with a zero byte and numbers that could
-- not be read back. The other entries are stored.
print(system.setPreferences("app", { ["a\0b"] = 1, nan = 0 / 0, inf = 1 / 0, kept = 2 }))
print(system.getPreference("app", "a"), system.getPreference("app", "nan"), system.getPreference("app", "kept"))
print(system.getPreference("app", "a\0b"))
print(system.deletePreferences("app", { "a\0b" }))
print(system.getPreference("app\0x", "kept"))
