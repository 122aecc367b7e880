-- The five themes: sheet sizes, every frame inside its sheet, every name a
-- frame, and the values the controls fall back on.
local themes = { "widget_theme_ios7", "widget_theme_ios", "widget_theme_android", "widget_theme_android_holo_dark",
	"widget_theme_android_holo_light" }

-- Every string under a key ending in "Frame", in an entry or its sub-tables.
local function frameNames(t, out, path)
	for k, v in pairs(t) do
		if type(v) == "table" then
			frameNames(v, out, path .. "." .. tostring(k))
		elseif type(k) == "string" and type(v) == "string" and (k:match("Frame$") or k == "frameOn" or k == "frameOff") then
			out[#out + 1] = { path .. "." .. k, v }
		end
	end
	return out
end

for _, name in ipairs(themes) do
	local theme = require(name)
	local data = require(name .. "_sheet")
	local sheet = data.getSheet()
	local outside, badIndex, missing, entries = 0, 0, 0, 0
	for _, f in ipairs(sheet.frames) do
		if f.x < 0 or f.y < 0 or f.x + f.width > sheet.sheetContentWidth or f.y + f.height > sheet.sheetContentHeight then
			outside = outside + 1
		end
	end
	local count = 0
	for frameName, index in pairs(data.frameIndex) do
		count = count + 1
		if not sheet.frames[index] or data.getFrameIndex(frameName) ~= index then
			badIndex = badIndex + 1
		end
	end
	for key, entry in pairs(theme) do
		if type(entry) == "table" and key ~= "tableView" then
			entries = entries + 1
			if entry.sheet ~= name .. ".png" or entry.data ~= name .. "_sheet" then
				print(name, key, "sheet/data wrong")
			end
			for _, pair in ipairs(frameNames(entry, {}, key)) do
				if not data.frameIndex[pair[2]] then
					missing = missing + 1
					print(name, "missing frame", pair[1], pair[2])
				end
			end
		end
	end
	-- The sheet image itself loads from the engine's resources, at full
	-- resolution (on this small screen it would be reduced to 512 pixels).
	local image = display.newImage(name .. ".png", system.ResourceDirectory, true)
	print(name, sheet.sheetContentWidth .. "x" .. sheet.sheetContentHeight, "frames", #sheet.frames, count,
		"outside", outside, "bad index", badIndex, "entries", entries, "missing names", missing,
		"image", image and (image.width .. "x" .. image.height))
	if image then
		image:removeSelf()
	end
end

local t = require("widget_theme_ios7")
local nine = 0
for k, v in pairs(t.button) do
	if k:match("Frame$") then
		nine = nine + 1
	end
end
print("ios7 button", t.button.width, t.button.height, t.button.fontSize, "nine-slice frames", nine)
print("ios7 slider frame", t.slider.frameWidth, t.slider.frameHeight, "scrollBar", t.scrollBar.frameWidth, t.scrollBar.frameHeight)
print("ios7 spinner", t.spinner.width, t.spinner.height, t.spinner.deltaAngle, t.spinner.incrementEvery)
print("ios7 stepper", t.stepper.width, t.stepper.height, "segment", t.segmentedControl.segmentFrameWidth,
	t.segmentedControl.segmentFrameHeight, "tabBar", t.tabBar.backgroundFrameHeight, "picker",
	t.pickerWheel.backgroundFrameHeight)
local holo = require("widget_theme_android_holo_dark")
print("holo", holo.switch.offDirection, holo.tabBar.height, holo.tabBar.defaultLabelSize, holo.pickerWheel.fontSize,
	holo.stepper.width, holo.stepper.height, holo.segmentedControl.segmentFrameHeight)
