-- system.scheduleNotification hands its arguments to plugin.notifications;
-- a plugin that is no library, or answers with something other than its
-- notification, is named in the error.
local cases = {
	{ "a module that is true", true },
	{ "a module without the function", {} },
	{ "an answer that is another userdata", { scheduleNotification = function() return io.stdout end } },
	{ "an answer that is a table", { scheduleNotification = function() return {} end } },
	{ "a function that fails", { scheduleNotification = function() error("plugin broke") end } },
}
for _, case in ipairs(cases) do
	package.loaded["plugin.notifications"] = case[2]
	print(case[1], pcall(system.scheduleNotification, 60, {}))
end
