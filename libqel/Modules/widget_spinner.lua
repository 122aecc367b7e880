-- widget.newSpinner: an activity indicator, an image turned by a repeating
-- timer or a sprite animation of `count` frames.

local widget = require("widget")
local display = widget._display
local timer = require("timer")

local M = {
	_widgetName = "widget.newSpinner",
	_options = {},
}

function M.new(options, themeOptions)
	options = options or {}
	themeOptions = themeOptions or {}
	local pick = widget._pick
	local opt = {}
	M._options = opt
	widget._placementOptions(opt, options)
	widget._checkRequirements(options, themeOptions, M._widgetName)
	local w = pick(options, themeOptions, "width", nil)
	local h = pick(options, themeOptions, "height", nil)
	if w == nil then
		widget._fail(M._widgetName, "width expected, got nil")
	elseif h == nil then
		widget._fail(M._widgetName, "height expected, got nil")
	end
	local deltaAngle = pick(options, themeOptions, "deltaAngle", 1)
	local incrementEvery = pick(options, themeOptions, "incrementEvery", 1)
	local count = pick(options, themeOptions, "count", 0)
	local time = pick(options, themeOptions, "time", 1000)
	local sheet = widget._themeSheet(options, themeOptions)

	local spinner = widget._new({ id = options.id or "widget_spinner", baseDir = options.baseDir, widgetType = "spinner" })
	local view = display.newGroup()
	spinner:insert(view)
	spinner._view = view
	local startFrame = widget._frame(options, themeOptions, "startFrame")
	if type(count) == "number" and count >= 2 then
		-- Frames startFrame .. startFrame + count - 1 played over `time` ms,
		-- round and round.
		local sprite = display.newSprite(view, sheet, {
			{ name = "spin", start = startFrame or 1, count = math.floor(count), time = time, loopCount = 0 },
		})
		-- Every frame takes its own size, so the sprite is scaled instead.
		if sprite.width > 0 and sprite.height > 0 then
			sprite.xScale, sprite.yScale = w / sprite.width, h / sprite.height
		end
		view._image = sprite

		function spinner:start()
			sprite:play()
		end

		function spinner:stop()
			sprite:pause()
		end
	else
		local image = widget._image(view, sheet, startFrame, w, h)
		view._image = image

		-- Started only when stopped: a second start leaves the turning
		-- timer as it is.
		function spinner:start()
			if view._spinning then
				return
			end
			view._spinning = true
			if view._timer then
				timer.resume(view._timer)
				return
			end
			view._timer = timer.performWithDelay(incrementEvery, function()
				image.rotation = image.rotation + deltaAngle
			end, 0)
		end

		function spinner:stop()
			if view._timer and view._spinning then
				timer.pause(view._timer)
			end
			view._spinning = false
		end
	end

	function spinner:_finalize()
		if view._timer then
			timer.cancel(view._timer)
			view._timer = nil
		end
	end

	widget._place(spinner, opt)
	return spinner
end

return M
