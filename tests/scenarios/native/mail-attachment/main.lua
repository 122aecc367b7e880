-- A mail whose attachment does not exist is not shown: false, and a warning
-- naming the file. One that exists is attached.
local function mail(attachment)
	local shown = native.showPopup("mail", { to = "a@b.c", attachment = attachment })
	return shown
end
print("missing", mail({ baseDir = system.ResourceDirectory, filename = "missing.txt" }))
print("missing in a list", mail({ { baseDir = system.ResourceDirectory, filename = "main.lua" },
	{ baseDir = system.DocumentsDirectory, filename = "gone.txt" } }))
print("present", mail({ baseDir = system.ResourceDirectory, filename = "main.lua" }))
