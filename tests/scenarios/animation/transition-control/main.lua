-- Pause, resume and cancel by tag, by target, by tween and for all. Actions
-- run at the start of the frame named (33.333 ms apart), before tweens update.
local function now() return system.getTimer() end
local function fmt(v) return string.format("%.3f", v) end
local function listeners(name)
    local function say(what)
        return function(target) print(name, what, fmt(now())) end
    end
    return { onPause = say("onPause"), onResume = say("onResume"), onCancel = say("onCancel"),
        onComplete = say("onComplete") }
end
local function with(params, extra)
    for k, v in pairs(extra) do params[k] = v end
    return params
end

local tagged = { x = 0 }
transition.to(tagged, with({ x = 100, time = 300, tag = "t" }, listeners("tagged")))

local twoKeys = { x = 0, y = 0 }
transition.to(twoKeys, with({ x = 100, time = 300 }, listeners("twoKeys.x")))
transition.to(twoKeys, { y = 100, time = 300 })

local handle = { x = 0 }
local tween = transition.to(handle, with({ x = 100, time = 300 }, listeners("handle")))

local bystander = { x = 0 }
transition.to(bystander, with({ x = 100, time = 600, tag = "b" }, listeners("bystander")))

local composed = { x = 0 }
transition.to(composed, with({ x = 100, time = 600, generatedBy = "composer" }, listeners("composed")))

local actions = {
    [3] = function()
        transition.pause("t")
        transition.pause("t")
        transition.pause(twoKeys)
        transition.cancel(tween)
        transition.cancel(tween)
    end,
    [6] = function()
        -- Neither a tag nor a target is widened to all by the second argument.
        transition.pause("no such tag", true)
        transition.pause({}, true)
        -- Another type selects all only with the second argument.
        transition.pause(5)
        print("after pause(5): bystander not paused")
    end,
    [9] = function()
        transition.resume("t")
        transition.resume(twoKeys)
    end,
    [12] = function()
        transition.ignoreEmptyReference = true
        transition.pause()
        print("pause() with ignoreEmptyReference selects nothing")
        transition.pause(nil, true)
    end,
    [13] = function()
        transition.ignoreEmptyReference = false
        transition.resume()
    end,
    [18] = function()
        transition.pause(5, true)
    end,
    [19] = function()
        transition.cancelAll()
    end,
}
Runtime:addEventListener("enterFrame", function(event)
    local action = actions[event.frame]
    if action then
        print("-- frame", event.frame, fmt(now()))
        action()
    end
end)
Runtime:addEventListener("lateUpdate", function(event)
    print(event.frame, "tagged", fmt(tagged.x), "twoKeys", fmt(twoKeys.x), fmt(twoKeys.y), "handle", fmt(handle.x),
        "bystander", fmt(bystander.x), "composed", fmt(composed.x))
end)
