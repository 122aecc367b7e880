-- Popups on Linux: names without case, the store pages need an iOSAppId,
-- mail starts xdg-email with each value its own argument (recipients last)
-- and leaves out values that would read as options.
print("rateApp", native.canShowPopup("rateApp"), "APPSTORE", native.canShowPopup("APPSTORE"))
print("sms", native.canShowPopup("sms"), "bogus", native.canShowPopup("bogus"), "42",
    native.canShowPopup(42))
print("mail", native.canShowPopup("mail"), "MAIL", native.canShowPopup("MAIL"))
print("rateApp without iOSAppId", native.showPopup("rateApp"))
print("appStore with a number for iOSAppId", native.showPopup("appStore", { iOSAppId = 5 }))
print("mail", native.showPopup("mail", { to = { "a@b.c" }, subject = "Hi" }))
native.hidePopup("mail")

local function readArguments()
    local file = io.open("xdg-email-args.txt", "r")
    if not file then
        return nil
    end
    local text = file:read("*a")
    file:close()
    os.remove("xdg-email-args.txt")
    return text
end

-- The stand-in runs beside the game: wait for what it wrote.
local second = false
Runtime:addEventListener("enterFrame", function()
    local text = readArguments()
    if not text then
        return
    end
    io.write("korvel: arguments:\n", text)
    if not second then
        second = true
        print("mail again", native.showPopup("MAIL", {
            to = { "b@c.d", "--help" }, cc = "c@d.e", body = "-rf", subject = "two words",
        }))
    else
        native.requestExit()
    end
end)
