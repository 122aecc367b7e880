-- Widget theme widget_theme_ios. Written by tools/widget-themes/generate.py; do not edit.

local theme = {}
package.loaded["widget_theme_ios"] = theme

theme.button = {
	alphaFade = false,
	bottomLeftFrame = "button_bottomLeft",
	bottomLeftOverFrame = "button_bottomLeftOver",
	bottomMiddleFrame = "button_bottomMiddle",
	bottomMiddleOverFrame = "button_bottomMiddleOver",
	bottomRightFrame = "button_bottomRight",
	bottomRightOverFrame = "button_bottomRightOver",
	data = "widget_theme_ios_sheet",
	emboss = false,
	font = native.systemFont,
	fontSize = 20,
	height = 50,
	labelColor = {
		default = { 0.122, 0.173, 0.251 },
		over = { 0.239, 0.482, 0.851 },
	},
	middleFrame = "button_middle",
	middleLeftFrame = "button_middleLeft",
	middleLeftOverFrame = "button_middleLeftOver",
	middleOverFrame = "button_middleOver",
	middleRightFrame = "button_middleRight",
	middleRightOverFrame = "button_middleRightOver",
	sheet = "widget_theme_ios.png",
	topLeftFrame = "button_topLeft",
	topLeftOverFrame = "button_topLeftOver",
	topMiddleFrame = "button_topMiddle",
	topMiddleOverFrame = "button_topMiddleOver",
	topRightFrame = "button_topRight",
	topRightOverFrame = "button_topRightOver",
	width = 180,
}

theme.pickerWheel = {
	backgroundFrame = "pickerWheel_background",
	backgroundFrameHeight = 222,
	backgroundFrameWidth = 8,
	data = "widget_theme_ios_sheet",
	overlayFrame = "pickerWheel_overlay",
	overlayFrameHeight = 222,
	overlayFrameWidth = 8,
	separatorFrame = "pickerWheel_separator",
	separatorFrameHeight = 222,
	separatorFrameWidth = 2,
	sheet = "widget_theme_ios.png",
}

theme.progressView = {
	data = "widget_theme_ios_sheet",
	fillHeight = 10,
	fillInnerLeftFrame = "progressView_fillLeft",
	fillInnerMiddleFrame = "progressView_fillMiddle",
	fillInnerRightFrame = "progressView_fillRight",
	fillOuterHeight = 10,
	fillOuterLeftFrame = "progressView_outerLeft",
	fillOuterMiddleFrame = "progressView_outerMiddle",
	fillOuterRightFrame = "progressView_outerRight",
	fillOuterWidth = 6,
	fillWidth = 6,
	fillXOffset = 0,
	fillYOffset = 0,
	sheet = "widget_theme_ios.png",
}

theme.scrollBar = {
	bottomFrame = "scrollBar_bottom",
	data = "widget_theme_ios_sheet",
	frameHeight = 5,
	frameWidth = 5,
	height = 5,
	middleFrame = "scrollBar_middle",
	sheet = "widget_theme_ios.png",
	topFrame = "scrollBar_top",
	width = 5,
}

theme.searchField = {
	cancelFrame = "searchField_remove",
	cancelFrameHeight = 16,
	cancelFrameWidth = 16,
	data = "widget_theme_ios_sheet",
	edgeFrameHeight = 30,
	edgeFrameWidth = 10,
	leftFrame = "searchField_leftEdge",
	magnifyingGlassFrame = "searchField_magnifyingGlass",
	magnifyingGlassFrameHeight = 16,
	magnifyingGlassFrameWidth = 16,
	middleFrame = "searchField_middle",
	rightFrame = "searchField_rightEdge",
	sheet = "widget_theme_ios.png",
	textFieldHeight = 24,
	textFieldWidth = 120,
}

theme.segmentedControl = {
	data = "widget_theme_ios_sheet",
	dividerFrame = "segmentedControl_divider",
	height = 29,
	labelColor = {
		default = { 0.239, 0.482, 0.851 },
		over = { 1, 1, 1 },
	},
	labelSize = 13,
	labelXOffset = 0,
	labelYOffset = 0,
	leftSegmentFrame = "segmentedControl_leftOff",
	leftSegmentSelectedFrame = "segmentedControl_leftOn",
	middleSegmentFrame = "segmentedControl_middleOff",
	middleSegmentSelectedFrame = "segmentedControl_middleOn",
	rightSegmentFrame = "segmentedControl_rightOff",
	rightSegmentSelectedFrame = "segmentedControl_rightOn",
	segmentFrameHeight = 29,
	segmentFrameWidth = 11,
	sheet = "widget_theme_ios.png",
	width = 11,
}

theme.slider = {
	bottomFrame = "slider_bottom",
	data = "widget_theme_ios_sheet",
	fillBottomFrame = "slider_fillBottom",
	fillFrame = "slider_fill",
	fillLeftFrame = "slider_fillLeft",
	fillRightFrame = "slider_fillRight",
	fillTopFrame = "slider_fillTop",
	fillVerticalFrame = "slider_fillVertical",
	frameHeight = 10,
	frameWidth = 10,
	handleFrame = "slider_handle",
	handleHeight = 30,
	handleWidth = 30,
	height = 30,
	leftFrame = "slider_left",
	middleFrame = "slider_middle",
	middleVerticalFrame = "slider_middleVertical",
	rightFrame = "slider_right",
	sheet = "widget_theme_ios.png",
	topFrame = "slider_top",
	width = 200,
}

theme.spinner = {
	data = "widget_theme_ios_sheet",
	deltaAngle = 30,
	height = 40,
	incrementEvery = 50,
	sheet = "widget_theme_ios.png",
	startFrame = "spinner_spinner",
	width = 40,
}

theme.stepper = {
	data = "widget_theme_ios_sheet",
	defaultFrame = "stepper_default",
	height = 38,
	minusActiveFrame = "stepper_minusActive",
	noMinusFrame = "stepper_noMinus",
	noPlusFrame = "stepper_noPlus",
	plusActiveFrame = "stepper_plusActive",
	sheet = "widget_theme_ios.png",
	width = 102,
}

theme.switch = {
	backgroundFrame = "switch_background",
	backgroundHeight = 31,
	backgroundWidth = 71,
	checkbox = {
		data = "widget_theme_ios_sheet",
		frameOff = "switch_checkboxOff",
		frameOn = "switch_checkboxOn",
		height = 30,
		sheet = "widget_theme_ios.png",
		width = 30,
	},
	data = "widget_theme_ios_sheet",
	handleDefaultFrame = "switch_handle",
	handleHeight = 31,
	handleOverFrame = "switch_handleOver",
	handleWidth = 31,
	height = 31,
	mask = "widget_theme_ios_switch_mask.png",
	overlayFrame = "switch_overlay",
	overlayHeight = 31,
	overlayWidth = 51,
	radio = {
		data = "widget_theme_ios_sheet",
		frameOff = "switch_radioOff",
		frameOn = "switch_radioOn",
		height = 30,
		sheet = "widget_theme_ios.png",
		width = 30,
	},
	sheet = "widget_theme_ios.png",
	width = 51,
}

theme.tabBar = {
	backgroundFrame = "tabBar_background",
	backgroundFrameHeight = 52,
	backgroundFrameWidth = 8,
	data = "widget_theme_ios_sheet",
	defaultLabelColor = {
		default = { 0.557, 0.588, 0.639 },
		over = { 0.239, 0.482, 0.851 },
	},
	defaultLabelSize = 10,
	iconDefaultFrame = "tabBar_iconDefault",
	iconOverFrame = "tabBar_iconOver",
	sheet = "widget_theme_ios.png",
	tabSelectedFrameHeight = 52,
	tabSelectedFrameWidth = 10,
	tabSelectedLeftFrame = "tabBar_tabSelectedLeft",
	tabSelectedMiddleFrame = "tabBar_tabSelectedMiddle",
	tabSelectedRightFrame = "tabBar_tabSelectedRight",
}

theme.tableView = {
	colours = {
		catColor = {
			default = { 0.557, 0.588, 0.639, 1 },
			over = { 0.557, 0.588, 0.639, 1 },
		},
		defaultLabelColor = { 0.122, 0.173, 0.251, 1 },
		lineColor = { 0.557, 0.588, 0.639, 1 },
		rowColor = {
			default = { 0.957, 0.961, 0.969, 1 },
			over = { 0.239, 0.482, 0.851, 0.3 },
		},
	},
}

if display.getDefault("isByteColorRange") then
	local function scale(c)
		for i = 1, #c do
			c[i] = c[i] * 255
		end
	end
	local colours = theme.tableView.colours
	scale(colours.rowColor.default)
	scale(colours.rowColor.over)
	scale(colours.lineColor)
	scale(colours.catColor.default)
	scale(colours.catColor.over)
	scale(colours.defaultLabelColor)
end

return theme
