-- Catch: falling balls, a paddle that follows your finger, three lives and a
-- best score kept between runs. Shows composer scenes, widgets, physics,
-- sounds and saved data. The scenes are menu.lua, play.lua and over.lua.
local composer = require("composer")
local physics = require("physics")

display.setStatusBar(display.HiddenStatusBar)
physics.start()
physics.pause() -- the play scene runs the world while it is on screen

-- Sounds are loaded once and shared by the scenes.
composer.setVariable("sounds", {
    catch = audio.loadSound("catch.wav"),
    miss = audio.loadSound("miss.wav"),
})

-- The best score lives in the game's preferences ("app" category).
local function best()
    local value = system.getPreference("app", "best", "number")
    return value or 0
end
composer.setVariable("best", best)
composer.setVariable("saveBest", function(score)
    if score > best() then
        system.setPreferences("app", { best = score })
        return true
    end
    return false
end)

composer.gotoScene("menu")
