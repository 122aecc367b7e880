-- widget.newSegmentedControl: a row of labelled segments, one of them active.

local widget = require("widget")
local display = widget._display
local type, ipairs, mmax, mmin, mfloor = type, ipairs, math.max, math.min, math.floor

local M = {
	_widgetName = "widget.newSegmentedControl",
	_options = {},
}

-- This control's messages read "ERROR:widget.newSegmentedControl: ...".
local function fail(text)
	widget._error("ERROR:" .. M._widgetName .. ": " .. text)
end

function M.new(options, themeOptions)
	options = options or {}
	themeOptions = themeOptions or {}
	local pick = widget._pick
	local opt = {}
	M._options = opt
	widget._placementOptions(opt, options)
	widget._checkRequirements(options, themeOptions, M._widgetName)
	local segments = options.segments or { "One", "Two" }
	local n = #segments
	local segmentWidth = options.segmentWidth or 50
	local fw = options.segmentFrameWidth or options.width or themeOptions.segmentFrameWidth or themeOptions.width
	local fh = options.segmentFrameHeight or options.height or themeOptions.segmentFrameHeight or themeOptions.height
	if fw == nil then
		fail("width or segmentFrameWidth expected, got nil")
	elseif fh == nil then
		fail("height or segmentFrameHeight expected, got nil")
	end
	local active = options.defaultSegment or 1
	local labelSize = pick(options, themeOptions, "labelSize", 12)
	local labelColor = options.labelColor
		or widget._defaultColors(themeOptions.labelColor or { default = { 0, 0, 0 }, over = { 1, 1, 1 } })
	local labelFont = options.labelFont or native.systemFont
	local labelXOffset = pick(options, themeOptions, "labelXOffset", 0)
	local labelYOffset = pick(options, themeOptions, "labelYOffset", 0)
	local onPress = options.onPress
	local sheet = widget._themeSheet(options, themeOptions)
	local frame = function(key)
		return widget._frame(options, themeOptions, key)
	end

	local control = widget._new({ id = options.id or "widget_segmentedControl", baseDir = options.baseDir,
		widgetType = "segmentedControl" })
	local view = display.newGroup()
	control:insert(view)
	control._view = view

	local total = segmentWidth * n
	local left = -total * 0.5
	local parts = {}
	local kinds = {}
	for i = 1, n do
		local kind = (i == 1) and "left" or (i == n and "right" or "middle")
		if n == 1 then
			kind = "left"
		end
		kinds[i] = kind
		local x0 = left + segmentWidth * (i - 1)
		-- Each piece shows its off or its selected frame.
		local seg = {}
		local function piece(name, w)
			local p = widget._sprite(view, sheet, { { name .. "SegmentOff", frame(name .. "SegmentFrame") },
				{ name .. "SegmentOn", frame(name .. "SegmentSelectedFrame") } }, w, fh)
			p._name = name
			seg[#seg + 1] = p
			return p
		end
		if kind == "left" then
			local cap = piece("left", fw)
			cap.x = x0 + fw * 0.5
			local mid = piece("middle", mmax(segmentWidth - fw, 1))
			mid.x = x0 + fw + (segmentWidth - fw) * 0.5
			if n == 1 then
				mid._lookWidth = mmax(segmentWidth - 2 * fw, 1)
				mid.width = mid._lookWidth
				mid.x = x0 + segmentWidth * 0.5
				local r = piece("right", fw)
				r.x = x0 + segmentWidth - fw * 0.5
			end
		elseif kind == "right" then
			local mid = piece("middle", mmax(segmentWidth - fw, 1))
			mid.x = x0 + (segmentWidth - fw) * 0.5
			local cap = piece("right", fw)
			cap.x = x0 + segmentWidth - fw * 0.5
		else
			local mid = piece("middle", segmentWidth)
			mid.x = x0 + segmentWidth * 0.5
		end
		parts[i] = seg
	end
	for i = 1, n - 1 do
		local d = widget._image(view, sheet, frame("dividerFrame"), 1, fh)
		d.x = left + segmentWidth * i
	end
	local labels = {}
	for i = 1, n do
		local t = display.newText(view, tostring(segments[i]), left + segmentWidth * (i - 0.5) + labelXOffset,
			labelYOffset, labelFont, labelSize)
		labels[i] = t
	end

	local color = widget._rgba

	local function setActive(i)
		active = i
		for k = 1, n do
			for _, p in ipairs(parts[k]) do
				widget._setLook(p, p._name .. (k == i and "SegmentOn" or "SegmentOff"))
			end
			labels[k]:setFillColor(color(k == i and labelColor.over or labelColor.default))
		end
		control.segmentNumber = i
		control.segmentLabel = segments[i]
	end
	setActive(mmax(1, mmin(n, active)))

	function view:touch(event)
		if event.phase == "began" then
			local bounds = self.contentBounds
			-- The end caps belong to the end segments.
			local i = mfloor((event.x - bounds.xMin) / segmentWidth) + 1
			i = mmax(1, mmin(n, i))
			setActive(i)
			if type(onPress) == "function" then
				event.target = control
				onPress(event)
			end
		elseif event.phase == "moved" then
			local parent = control.parent
			while parent do
				if parent._widgetType == "scrollView" or parent._widgetType == "tableView" then
					parent:takeFocus(event)
					break
				end
				parent = parent.parent
			end
		end
		return true
	end
	view:addEventListener("touch", view)

	function control:setActiveSegment(i)
		if type(i) == "number" and i >= 1 and i <= n then
			setActive(mfloor(i))
		end
	end

	function control:getActiveSegment()
		return active
	end

	widget._place(control, opt)
	return control
end

return M
