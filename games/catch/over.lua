-- Game over: the score, whether it beat the best, and a way back.
local composer = require("composer")
local widget = require("widget")

local scene = composer.newScene()

function scene:create(event)
    local group = self.view
    local background = display.newRect(group, display.contentCenterX, display.contentCenterY,
        display.contentWidth, display.contentHeight)
    background:setFillColor(0.2, 0.05, 0.08)
    self.message = display.newText({ parent = group, text = "", x = display.contentCenterX,
        y = 160, width = 280, font = native.systemFontBold, fontSize = 28, align = "center" })
    group:insert(widget.newButton({
        label = "Menu", x = display.contentCenterX, y = 320, width = 160, height = 56,
        shape = "roundedRect", cornerRadius = 12, fontSize = 24,
        fillColor = { default = { 0.6, 0.3, 0.2 }, over = { 0.4, 0.2, 0.1 } },
        labelColor = { default = { 1, 1, 1 }, over = { 0.8, 0.8, 0.8 } },
        onRelease = function()
            composer.gotoScene("menu", { effect = "fade", time = 200 })
        end,
    }))
end

function scene:show(event)
    if event.phase == "will" then
        local score = composer.getVariable("lastScore")
        local record = composer.getVariable("saveBest")(score)
        self.message.text = "Score " .. score .. (record and "\nNew best!" or "")
        print("over", "score " .. score, record and "new best" or "")
    elseif event.phase == "did" then
        -- The play scene starts afresh next time.
        composer.removeScene("play")
    end
end

scene:addEventListener("create", scene)
scene:addEventListener("show", scene)
return scene
