-- Frames of widget_theme_ios.png. Written by tools/widget-themes/generate.py; do not edit.

local sheetData = {}

sheetData.sheet = {
	frames = {
		{ x = 0, y = 0, width = 8, height = 222 }, -- pickerWheel_background
		{ x = 10, y = 0, width = 8, height = 222 }, -- pickerWheel_overlay
		{ x = 20, y = 0, width = 2, height = 222 }, -- pickerWheel_separator
		{ x = 24, y = 0, width = 10, height = 10 }, -- button_topLeft
		{ x = 36, y = 0, width = 10, height = 10 }, -- button_topMiddle
		{ x = 48, y = 0, width = 10, height = 10 }, -- button_topRight
		{ x = 60, y = 0, width = 10, height = 10 }, -- button_middleLeft
		{ x = 72, y = 0, width = 10, height = 10 }, -- button_middle
		{ x = 84, y = 0, width = 10, height = 10 }, -- button_middleRight
		{ x = 96, y = 0, width = 10, height = 10 }, -- button_bottomLeft
		{ x = 108, y = 0, width = 10, height = 10 }, -- button_bottomMiddle
		{ x = 120, y = 0, width = 10, height = 10 }, -- button_bottomRight
		{ x = 132, y = 0, width = 10, height = 10 }, -- button_topLeftOver
		{ x = 144, y = 0, width = 10, height = 10 }, -- button_topMiddleOver
		{ x = 156, y = 0, width = 10, height = 10 }, -- button_topRightOver
		{ x = 168, y = 0, width = 10, height = 10 }, -- button_middleLeftOver
		{ x = 180, y = 0, width = 10, height = 10 }, -- button_middleOver
		{ x = 192, y = 0, width = 10, height = 10 }, -- button_middleRightOver
		{ x = 204, y = 0, width = 10, height = 10 }, -- button_bottomLeftOver
		{ x = 216, y = 0, width = 10, height = 10 }, -- button_bottomMiddleOver
		{ x = 228, y = 0, width = 10, height = 10 }, -- button_bottomRightOver
		{ x = 240, y = 0, width = 10, height = 10 }, -- slider_left
		{ x = 252, y = 0, width = 10, height = 10 }, -- slider_middle
		{ x = 264, y = 0, width = 10, height = 10 }, -- slider_right
		{ x = 276, y = 0, width = 10, height = 10 }, -- slider_fillLeft
		{ x = 288, y = 0, width = 10, height = 10 }, -- slider_fill
		{ x = 300, y = 0, width = 10, height = 10 }, -- slider_fillRight
		{ x = 312, y = 0, width = 10, height = 10 }, -- slider_top
		{ x = 324, y = 0, width = 10, height = 10 }, -- slider_middleVertical
		{ x = 336, y = 0, width = 10, height = 10 }, -- slider_bottom
		{ x = 348, y = 0, width = 10, height = 10 }, -- slider_fillTop
		{ x = 360, y = 0, width = 10, height = 10 }, -- slider_fillVertical
		{ x = 372, y = 0, width = 10, height = 10 }, -- slider_fillBottom
		{ x = 384, y = 0, width = 30, height = 30 }, -- slider_handle
		{ x = 416, y = 0, width = 5, height = 5 }, -- scrollBar_top
		{ x = 423, y = 0, width = 5, height = 5 }, -- scrollBar_middle
		{ x = 430, y = 0, width = 5, height = 5 }, -- scrollBar_bottom
		{ x = 437, y = 0, width = 71, height = 31 }, -- switch_background
		{ x = 510, y = 0, width = 51, height = 31 }, -- switch_overlay
		{ x = 24, y = 33, width = 31, height = 31 }, -- switch_handle
		{ x = 57, y = 33, width = 31, height = 31 }, -- switch_handleOver
		{ x = 90, y = 33, width = 30, height = 30 }, -- switch_radioOff
		{ x = 122, y = 33, width = 30, height = 30 }, -- switch_radioOn
		{ x = 154, y = 33, width = 30, height = 30 }, -- switch_checkboxOff
		{ x = 186, y = 33, width = 30, height = 30 }, -- switch_checkboxOn
		{ x = 218, y = 33, width = 102, height = 38 }, -- stepper_default
		{ x = 322, y = 33, width = 102, height = 38 }, -- stepper_noMinus
		{ x = 426, y = 33, width = 102, height = 38 }, -- stepper_noPlus
		{ x = 24, y = 73, width = 102, height = 38 }, -- stepper_minusActive
		{ x = 128, y = 73, width = 102, height = 38 }, -- stepper_plusActive
		{ x = 232, y = 73, width = 11, height = 29 }, -- segmentedControl_leftOff
		{ x = 245, y = 73, width = 11, height = 29 }, -- segmentedControl_middleOff
		{ x = 258, y = 73, width = 11, height = 29 }, -- segmentedControl_rightOff
		{ x = 271, y = 73, width = 11, height = 29 }, -- segmentedControl_leftOn
		{ x = 284, y = 73, width = 11, height = 29 }, -- segmentedControl_middleOn
		{ x = 297, y = 73, width = 11, height = 29 }, -- segmentedControl_rightOn
		{ x = 310, y = 73, width = 1, height = 29 }, -- segmentedControl_divider
		{ x = 313, y = 73, width = 8, height = 52 }, -- tabBar_background
		{ x = 323, y = 73, width = 10, height = 52 }, -- tabBar_tabSelectedLeft
		{ x = 335, y = 73, width = 10, height = 52 }, -- tabBar_tabSelectedMiddle
		{ x = 347, y = 73, width = 10, height = 52 }, -- tabBar_tabSelectedRight
		{ x = 359, y = 73, width = 32, height = 32 }, -- tabBar_iconDefault
		{ x = 393, y = 73, width = 32, height = 32 }, -- tabBar_iconOver
		{ x = 427, y = 73, width = 6, height = 10 }, -- progressView_outerLeft
		{ x = 435, y = 73, width = 6, height = 10 }, -- progressView_outerMiddle
		{ x = 443, y = 73, width = 6, height = 10 }, -- progressView_outerRight
		{ x = 451, y = 73, width = 6, height = 10 }, -- progressView_fillLeft
		{ x = 459, y = 73, width = 6, height = 10 }, -- progressView_fillMiddle
		{ x = 467, y = 73, width = 6, height = 10 }, -- progressView_fillRight
		{ x = 475, y = 73, width = 40, height = 40 }, -- spinner_spinner
		{ x = 517, y = 73, width = 10, height = 30 }, -- searchField_leftEdge
		{ x = 529, y = 73, width = 10, height = 30 }, -- searchField_middle
		{ x = 541, y = 73, width = 10, height = 30 }, -- searchField_rightEdge
		{ x = 553, y = 73, width = 16, height = 16 }, -- searchField_magnifyingGlass
		{ x = 24, y = 127, width = 16, height = 16 }, -- searchField_remove
	},
	sheetContentWidth = 581,
	sheetContentHeight = 228,
}

sheetData.frameIndex = {
	["pickerWheel_background"] = 1,
	["pickerWheel_overlay"] = 2,
	["pickerWheel_separator"] = 3,
	["button_topLeft"] = 4,
	["button_topMiddle"] = 5,
	["button_topRight"] = 6,
	["button_middleLeft"] = 7,
	["button_middle"] = 8,
	["button_middleRight"] = 9,
	["button_bottomLeft"] = 10,
	["button_bottomMiddle"] = 11,
	["button_bottomRight"] = 12,
	["button_topLeftOver"] = 13,
	["button_topMiddleOver"] = 14,
	["button_topRightOver"] = 15,
	["button_middleLeftOver"] = 16,
	["button_middleOver"] = 17,
	["button_middleRightOver"] = 18,
	["button_bottomLeftOver"] = 19,
	["button_bottomMiddleOver"] = 20,
	["button_bottomRightOver"] = 21,
	["slider_left"] = 22,
	["slider_middle"] = 23,
	["slider_right"] = 24,
	["slider_fillLeft"] = 25,
	["slider_fill"] = 26,
	["slider_fillRight"] = 27,
	["slider_top"] = 28,
	["slider_middleVertical"] = 29,
	["slider_bottom"] = 30,
	["slider_fillTop"] = 31,
	["slider_fillVertical"] = 32,
	["slider_fillBottom"] = 33,
	["slider_handle"] = 34,
	["scrollBar_top"] = 35,
	["scrollBar_middle"] = 36,
	["scrollBar_bottom"] = 37,
	["switch_background"] = 38,
	["switch_overlay"] = 39,
	["switch_handle"] = 40,
	["switch_handleOver"] = 41,
	["switch_radioOff"] = 42,
	["switch_radioOn"] = 43,
	["switch_checkboxOff"] = 44,
	["switch_checkboxOn"] = 45,
	["stepper_default"] = 46,
	["stepper_noMinus"] = 47,
	["stepper_noPlus"] = 48,
	["stepper_minusActive"] = 49,
	["stepper_plusActive"] = 50,
	["segmentedControl_leftOff"] = 51,
	["segmentedControl_middleOff"] = 52,
	["segmentedControl_rightOff"] = 53,
	["segmentedControl_leftOn"] = 54,
	["segmentedControl_middleOn"] = 55,
	["segmentedControl_rightOn"] = 56,
	["segmentedControl_divider"] = 57,
	["tabBar_background"] = 58,
	["tabBar_tabSelectedLeft"] = 59,
	["tabBar_tabSelectedMiddle"] = 60,
	["tabBar_tabSelectedRight"] = 61,
	["tabBar_iconDefault"] = 62,
	["tabBar_iconOver"] = 63,
	["progressView_outerLeft"] = 64,
	["progressView_outerMiddle"] = 65,
	["progressView_outerRight"] = 66,
	["progressView_fillLeft"] = 67,
	["progressView_fillMiddle"] = 68,
	["progressView_fillRight"] = 69,
	["spinner_spinner"] = 70,
	["searchField_leftEdge"] = 71,
	["searchField_middle"] = 72,
	["searchField_rightEdge"] = 73,
	["searchField_magnifyingGlass"] = 74,
	["searchField_remove"] = 75,
}

function sheetData.getSheet()
	return sheetData.sheet
end

function sheetData.getFrameIndex(name)
	return sheetData.frameIndex[name]
end

return sheetData
