print("main runs")
local ok, message = pcall(require, "late")
print("late", ok, message:find("archive is corrupted. could not resolve resource (late.lu)", 1, true) ~= nil)
