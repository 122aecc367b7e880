-- Frames of widget_theme_ios7.png. Written by tools/widget-themes/generate.py; do not edit.

local sheetData = {}

sheetData.sheet = {
	frames = {
		{ x = 0, y = 0, width = 8, height = 222 }, -- pickerWheel_background
		{ x = 10, y = 0, width = 8, height = 222 }, -- pickerWheel_overlay
		{ x = 20, y = 0, width = 2, height = 222 }, -- pickerWheel_separator
		{ x = 24, y = 0, width = 8, height = 8 }, -- button_topLeft
		{ x = 34, y = 0, width = 8, height = 8 }, -- button_topMiddle
		{ x = 44, y = 0, width = 8, height = 8 }, -- button_topRight
		{ x = 54, y = 0, width = 8, height = 8 }, -- button_middleLeft
		{ x = 64, y = 0, width = 8, height = 8 }, -- button_middle
		{ x = 74, y = 0, width = 8, height = 8 }, -- button_middleRight
		{ x = 84, y = 0, width = 8, height = 8 }, -- button_bottomLeft
		{ x = 94, y = 0, width = 8, height = 8 }, -- button_bottomMiddle
		{ x = 104, y = 0, width = 8, height = 8 }, -- button_bottomRight
		{ x = 114, y = 0, width = 8, height = 8 }, -- button_topLeftOver
		{ x = 124, y = 0, width = 8, height = 8 }, -- button_topMiddleOver
		{ x = 134, y = 0, width = 8, height = 8 }, -- button_topRightOver
		{ x = 144, y = 0, width = 8, height = 8 }, -- button_middleLeftOver
		{ x = 154, y = 0, width = 8, height = 8 }, -- button_middleOver
		{ x = 164, y = 0, width = 8, height = 8 }, -- button_middleRightOver
		{ x = 174, y = 0, width = 8, height = 8 }, -- button_bottomLeftOver
		{ x = 184, y = 0, width = 8, height = 8 }, -- button_bottomMiddleOver
		{ x = 194, y = 0, width = 8, height = 8 }, -- button_bottomRightOver
		{ x = 204, y = 0, width = 2, height = 2 }, -- slider_left
		{ x = 208, y = 0, width = 2, height = 2 }, -- slider_middle
		{ x = 212, y = 0, width = 2, height = 2 }, -- slider_right
		{ x = 216, y = 0, width = 2, height = 2 }, -- slider_fillLeft
		{ x = 220, y = 0, width = 2, height = 2 }, -- slider_fill
		{ x = 224, y = 0, width = 2, height = 2 }, -- slider_fillRight
		{ x = 228, y = 0, width = 2, height = 2 }, -- slider_top
		{ x = 232, y = 0, width = 2, height = 2 }, -- slider_middleVertical
		{ x = 236, y = 0, width = 2, height = 2 }, -- slider_bottom
		{ x = 240, y = 0, width = 2, height = 2 }, -- slider_fillTop
		{ x = 244, y = 0, width = 2, height = 2 }, -- slider_fillVertical
		{ x = 248, y = 0, width = 2, height = 2 }, -- slider_fillBottom
		{ x = 252, y = 0, width = 28, height = 28 }, -- slider_handle
		{ x = 282, y = 0, width = 2, height = 2 }, -- scrollBar_top
		{ x = 286, y = 0, width = 2, height = 2 }, -- scrollBar_middle
		{ x = 290, y = 0, width = 2, height = 2 }, -- scrollBar_bottom
		{ x = 294, y = 0, width = 71, height = 31 }, -- switch_background
		{ x = 367, y = 0, width = 51, height = 31 }, -- switch_overlay
		{ x = 420, y = 0, width = 31, height = 31 }, -- switch_handle
		{ x = 453, y = 0, width = 31, height = 31 }, -- switch_handleOver
		{ x = 24, y = 33, width = 30, height = 30 }, -- switch_radioOff
		{ x = 56, y = 33, width = 30, height = 30 }, -- switch_radioOn
		{ x = 88, y = 33, width = 30, height = 30 }, -- switch_checkboxOff
		{ x = 120, y = 33, width = 30, height = 30 }, -- switch_checkboxOn
		{ x = 152, y = 33, width = 102, height = 38 }, -- stepper_default
		{ x = 256, y = 33, width = 102, height = 38 }, -- stepper_noMinus
		{ x = 360, y = 33, width = 102, height = 38 }, -- stepper_noPlus
		{ x = 24, y = 73, width = 102, height = 38 }, -- stepper_minusActive
		{ x = 128, y = 73, width = 102, height = 38 }, -- stepper_plusActive
		{ x = 232, y = 73, width = 4, height = 29 }, -- segmentedControl_leftOff
		{ x = 238, y = 73, width = 4, height = 29 }, -- segmentedControl_middleOff
		{ x = 244, y = 73, width = 4, height = 29 }, -- segmentedControl_rightOff
		{ x = 250, y = 73, width = 4, height = 29 }, -- segmentedControl_leftOn
		{ x = 256, y = 73, width = 4, height = 29 }, -- segmentedControl_middleOn
		{ x = 262, y = 73, width = 4, height = 29 }, -- segmentedControl_rightOn
		{ x = 268, y = 73, width = 1, height = 29 }, -- segmentedControl_divider
		{ x = 271, y = 73, width = 8, height = 49 }, -- tabBar_background
		{ x = 281, y = 73, width = 10, height = 49 }, -- tabBar_tabSelectedLeft
		{ x = 293, y = 73, width = 10, height = 49 }, -- tabBar_tabSelectedMiddle
		{ x = 305, y = 73, width = 10, height = 49 }, -- tabBar_tabSelectedRight
		{ x = 317, y = 73, width = 32, height = 32 }, -- tabBar_iconDefault
		{ x = 351, y = 73, width = 32, height = 32 }, -- tabBar_iconOver
		{ x = 385, y = 73, width = 6, height = 10 }, -- progressView_outerLeft
		{ x = 393, y = 73, width = 6, height = 10 }, -- progressView_outerMiddle
		{ x = 401, y = 73, width = 6, height = 10 }, -- progressView_outerRight
		{ x = 409, y = 73, width = 6, height = 10 }, -- progressView_fillLeft
		{ x = 417, y = 73, width = 6, height = 10 }, -- progressView_fillMiddle
		{ x = 425, y = 73, width = 6, height = 10 }, -- progressView_fillRight
		{ x = 433, y = 73, width = 30, height = 30 }, -- spinner_spinner
		{ x = 465, y = 73, width = 10, height = 30 }, -- searchField_leftEdge
		{ x = 477, y = 73, width = 10, height = 30 }, -- searchField_middle
		{ x = 489, y = 73, width = 10, height = 30 }, -- searchField_rightEdge
		{ x = 24, y = 124, width = 16, height = 16 }, -- searchField_magnifyingGlass
		{ x = 42, y = 124, width = 16, height = 16 }, -- searchField_remove
	},
	sheetContentWidth = 512,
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
