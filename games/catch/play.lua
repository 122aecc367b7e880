-- The game: balls fall from the top; the paddle at the bottom follows the
-- finger. A ball that touches the paddle scores, one that reaches the floor
-- costs a life. Three lives.
local composer = require("composer")
local physics = require("physics")

local scene = composer.newScene()

local LIVES = 3
local DROP_EVERY = 45 -- frames between two balls

function scene:create(event)
    local group = self.view
    local background = display.newRect(group, display.contentCenterX, display.contentCenterY,
        display.contentWidth, display.contentHeight)
    background:setFillColor(0.05, 0.05, 0.1)

    -- The paddle moves only where the game puts it: a kinematic body.
    self.paddle = display.newRoundedRect(group, display.contentCenterX, 440, 90, 16, 8)
    self.paddle:setFillColor(0.3, 0.8, 1)
    physics.addBody(self.paddle, "kinematic", { bounce = 0 })
    self.paddle.role = "paddle"

    -- The floor only notices what falls through it.
    local floor = display.newRect(group, display.contentCenterX, 500, display.contentWidth * 2, 20)
    floor.isVisible = false
    physics.addBody(floor, "static", { isSensor = true })
    floor.role = "floor"

    self.scoreText = display.newText({ parent = group, text = "", x = 10, y = 20,
        font = native.systemFontBold, fontSize = 20 })
    self.scoreText.anchorX = 0
    self.livesText = display.newText({ parent = group, text = "", x = display.contentWidth - 10,
        y = 20, font = native.systemFont, fontSize = 20 })
    self.livesText.anchorX = 1

    -- Dragging anywhere moves the paddle under the finger.
    background:addEventListener("touch", function(touch)
        if touch.phase ~= "ended" and touch.phase ~= "cancelled" then
            local half = self.paddle.width / 2
            self.paddle.x = math.max(half, math.min(display.contentWidth - half, touch.x))
        end
        return true
    end)
end

function scene:updateTexts()
    self.scoreText.text = "Score " .. self.score
    self.livesText.text = string.rep("o ", self.lives)
end

function scene:drop()
    local ball = display.newCircle(self.view, math.random(20, display.contentWidth - 20), -20, 12)
    ball:setFillColor(1, math.random(), 0.2)
    physics.addBody(ball, "dynamic", { radius = 12, bounce = 0.2 })
    ball.role = "ball"
    ball:setLinearVelocity(0, 120)
    ball.collision = function(ball, event)
        if event.phase ~= "began" or ball.done then
            return
        end
        ball.done = true
        local sounds = composer.getVariable("sounds")
        if event.other.role == "paddle" then
            self.score = self.score + 1
            audio.play(sounds.catch)
        else
            self.lives = self.lives - 1
            audio.play(sounds.miss)
        end
        self:updateTexts()
        -- Bodies may not be removed during the step that reports them.
        timer.performWithDelay(1, function()
            display.remove(ball)
        end)
        if self.lives == 0 then
            self:finish()
        end
    end
    ball:addEventListener("collision")
end

function scene:finish()
    if self.finished then
        return
    end
    self.finished = true
    composer.setVariable("lastScore", self.score)
    print("play", "game over with " .. self.score)
    timer.performWithDelay(300, function()
        composer.gotoScene("over", { effect = "crossFade", time = 200 })
    end)
end

function scene:enterFrame()
    self.frames = self.frames + 1
    if not self.finished and self.frames % DROP_EVERY == 1 then
        self:drop()
    end
end

function scene:show(event)
    if event.phase == "will" then
        math.randomseed(7) -- the same rain every game: fair, and testable
        self.score, self.lives, self.frames, self.finished = 0, LIVES, 0, false
        self:updateTexts()
    elseif event.phase == "did" then
        physics.start()
        Runtime:addEventListener("enterFrame", self)
    end
end

function scene:hide(event)
    if event.phase == "will" then
        Runtime:removeEventListener("enterFrame", self)
        physics.pause()
    end
end

scene:addEventListener("create", scene)
scene:addEventListener("show", scene)
scene:addEventListener("hide", scene)
return scene
