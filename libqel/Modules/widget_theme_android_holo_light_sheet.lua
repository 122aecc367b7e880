-- Frames of widget_theme_android_holo_light.png. Written by tools/widget-themes/generate.py; do not edit.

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
		{ x = 24, y = 32, width = 71, height = 31 }, -- switch_background
		{ x = 97, y = 32, width = 51, height = 31 }, -- switch_overlay
		{ x = 150, y = 32, width = 31, height = 31 }, -- switch_handle
		{ x = 183, y = 32, width = 31, height = 31 }, -- switch_handleOver
		{ x = 216, y = 32, width = 30, height = 30 }, -- switch_radioOff
		{ x = 248, y = 32, width = 30, height = 30 }, -- switch_radioOn
		{ x = 280, y = 32, width = 30, height = 30 }, -- switch_checkboxOff
		{ x = 312, y = 32, width = 30, height = 30 }, -- switch_checkboxOn
		{ x = 344, y = 32, width = 88, height = 26 }, -- stepper_default
		{ x = 24, y = 65, width = 88, height = 26 }, -- stepper_noMinus
		{ x = 114, y = 65, width = 88, height = 26 }, -- stepper_noPlus
		{ x = 204, y = 65, width = 88, height = 26 }, -- stepper_minusActive
		{ x = 294, y = 65, width = 88, height = 26 }, -- stepper_plusActive
		{ x = 384, y = 65, width = 11, height = 30 }, -- segmentedControl_leftOff
		{ x = 397, y = 65, width = 11, height = 30 }, -- segmentedControl_middleOff
		{ x = 410, y = 65, width = 11, height = 30 }, -- segmentedControl_rightOff
		{ x = 423, y = 65, width = 11, height = 30 }, -- segmentedControl_leftOn
		{ x = 436, y = 65, width = 11, height = 30 }, -- segmentedControl_middleOn
		{ x = 449, y = 65, width = 11, height = 30 }, -- segmentedControl_rightOn
		{ x = 462, y = 65, width = 1, height = 30 }, -- segmentedControl_divider
		{ x = 465, y = 65, width = 8, height = 40 }, -- tabBar_background
		{ x = 24, y = 107, width = 10, height = 40 }, -- tabBar_tabSelectedLeft
		{ x = 36, y = 107, width = 10, height = 40 }, -- tabBar_tabSelectedMiddle
		{ x = 48, y = 107, width = 10, height = 40 }, -- tabBar_tabSelectedRight
		{ x = 60, y = 107, width = 32, height = 32 }, -- tabBar_iconDefault
		{ x = 94, y = 107, width = 32, height = 32 }, -- tabBar_iconOver
		{ x = 128, y = 107, width = 6, height = 10 }, -- progressView_outerLeft
		{ x = 136, y = 107, width = 6, height = 10 }, -- progressView_outerMiddle
		{ x = 144, y = 107, width = 6, height = 10 }, -- progressView_outerRight
		{ x = 152, y = 107, width = 6, height = 10 }, -- progressView_fillLeft
		{ x = 160, y = 107, width = 6, height = 10 }, -- progressView_fillMiddle
		{ x = 168, y = 107, width = 6, height = 10 }, -- progressView_fillRight
		{ x = 176, y = 107, width = 40, height = 40 }, -- spinner_spinner
		{ x = 218, y = 107, width = 10, height = 30 }, -- searchField_leftEdge
		{ x = 230, y = 107, width = 10, height = 30 }, -- searchField_middle
		{ x = 242, y = 107, width = 10, height = 30 }, -- searchField_rightEdge
		{ x = 254, y = 107, width = 16, height = 16 }, -- searchField_magnifyingGlass
		{ x = 272, y = 107, width = 16, height = 16 }, -- searchField_remove
	},
	sheetContentWidth = 480,
	sheetContentHeight = 256,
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
