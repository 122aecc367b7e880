-- A scene module that forgets to return its scene.
local composer = require("composer")
local scene = composer.newScene()
