-- The title screen: the game's name, the best score and a Play button.
local composer = require("composer")
local widget = require("widget")

local scene = composer.newScene()

function scene:create(event)
    local group = self.view
    local background = display.newRect(group, display.contentCenterX, display.contentCenterY,
        display.contentWidth, display.contentHeight)
    background:setFillColor(0.08, 0.1, 0.2)

    local title = display.newText({ parent = group, text = "Catch", x = display.contentCenterX,
        y = 120, font = native.systemFontBold, fontSize = 48 })
    title:setFillColor(1, 0.8, 0.2)

    self.bestText = display.newText({ parent = group, text = "", x = display.contentCenterX,
        y = 190, font = native.systemFont, fontSize = 20 })

    local play = widget.newButton({
        label = "Play", x = display.contentCenterX, y = 300, width = 160, height = 56,
        shape = "roundedRect", cornerRadius = 12,
        fillColor = { default = { 0.2, 0.6, 0.3 }, over = { 0.1, 0.4, 0.2 } },
        labelColor = { default = { 1, 1, 1 }, over = { 0.8, 0.8, 0.8 } },
        fontSize = 24,
        onRelease = function()
            composer.gotoScene("play", { effect = "fade", time = 200 })
        end,
    })
    group:insert(play)
end

function scene:show(event)
    if event.phase == "will" then
        local best = composer.getVariable("best")()
        self.bestText.text = "Best: " .. best
        print("menu", "best " .. best)
    end
end

scene:addEventListener("create", scene)
scene:addEventListener("show", scene)
return scene
