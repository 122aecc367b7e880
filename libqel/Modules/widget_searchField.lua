-- widget.newSearchField: a themed frame with a magnifying glass, a native
-- text field and a cancel button that clears the text.

local widget = require("widget")
local display = widget._display
local timer = require("timer")
local type = type

local M = {
	_widgetName = "widget.newSearchField",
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
	local sizes = {}
	for _, key in ipairs({ "edgeFrameWidth", "edgeFrameHeight", "magnifyingGlassFrameWidth",
		"magnifyingGlassFrameHeight", "cancelFrameWidth", "cancelFrameHeight" }) do
		sizes[key] = pick(options, themeOptions, key, nil)
		if sizes[key] == nil then
			widget._fail(M._widgetName, key .. " expected, got nil")
		end
	end
	local width = options.width or 150
	local height = sizes.edgeFrameHeight
	local listener = options.listener
	local sheet = widget._themeSheet(options, themeOptions)
	local frame = function(key)
		return widget._frame(options, themeOptions, key)
	end

	local field = widget._new({ id = options.id or "widget_searchField", baseDir = options.baseDir,
		widgetType = "searchField" })
	local view = display.newGroup()
	field:insert(view)
	field._view = view

	local ew = sizes.edgeFrameWidth
	local left = widget._image(view, sheet, frame("leftFrame"), ew, height)
	local middle = widget._image(view, sheet, frame("middleFrame"), math.max(width - 2 * ew, 1), height)
	local right = widget._image(view, sheet, frame("rightFrame"), ew, height)
	left.x, middle.x, right.x = -width * 0.5 + ew * 0.5, 0, width * 0.5 - ew * 0.5
	local glass = widget._image(view, sheet, frame("magnifyingGlassFrame"), sizes.magnifyingGlassFrameWidth,
		sizes.magnifyingGlassFrameHeight)
	glass.x = -width * 0.5 + ew + sizes.magnifyingGlassFrameWidth * 0.5
	local cancel = widget._image(view, sheet, frame("cancelFrame"), sizes.cancelFrameWidth, sizes.cancelFrameHeight)
	cancel.x = width * 0.5 - ew - sizes.cancelFrameWidth * 0.5 + (options.cancelButtonXOffset or 0)
	cancel.y = options.cancelButtonYOffset or 0
	cancel.isVisible = false

	local tfWidth = options.textFieldWidth or themeOptions.textFieldWidth or (width - 2 * ew - 40)
	local tfHeight = options.textFieldHeight or themeOptions.textFieldHeight or (height - 6)
	local textField
	-- The field starts just right of the magnifying glass.
	local fieldX = -width * 0.5 + ew + sizes.magnifyingGlassFrameWidth + 4 + tfWidth * 0.5
	local function placeField()
		if textField then
			local cx, cy = view:localToContent(0, 0)
			textField.x = cx + fieldX + (options.textFieldXOffset or 0)
			textField.y = cy + (options.textFieldYOffset or 0)
		end
	end
	if native.newTextField then
		textField = native.newTextField(0, 0, tfWidth, tfHeight)
		if textField then
			textField.hasBackground = false
			textField.align = "left"
			textField.placeholder = options.placeholder or ""
			textField:addEventListener("userInput", function(event)
				if event.phase == "editing" then
					cancel.isVisible = (event.target.text or "") ~= ""
				elseif event.phase == "submitted" then
					native.setKeyboardFocus(nil)
				end
				if type(listener) == "function" then
					listener(event)
				end
			end)
		end
	end
	field.textField = textField

	-- The native field follows the widget when it moves.
	local lastX, lastY
	view._timer = timer.performWithDelay(0.01, function()
		if field.x ~= lastX or field.y ~= lastY then
			lastX, lastY = field.x, field.y
			placeField()
		end
	end, -1)

	local function clear()
		if textField then
			textField.text = ""
		end
		cancel.isVisible = false
	end
	cancel:addEventListener("tap", function()
		clear()
		return true
	end)
	cancel:addEventListener("touch", function(event)
		if event.phase == "ended" and cancel.isVisible then
			clear()
		end
		return true
	end)

	function field:_finalize()
		if view._timer then
			timer.cancel(view._timer)
			view._timer = nil
		end
		if textField then
			textField:removeSelf()
			textField = nil
		end
	end

	widget._place(field, opt)
	placeField()
	return field
end

return M
