local keys = {
	"contentWidth", "contentHeight", "viewableContentWidth", "viewableContentHeight",
	"actualContentWidth", "actualContentHeight", "contentScaleX", "contentScaleY",
	"screenOriginX", "screenOriginY", "contentCenterX", "contentCenterY",
	"pixelWidth", "pixelHeight", "imageSuffix",
}
for _, k in ipairs(keys) do
	print(k, display[k])
end
print("unknown", display.noSuchKey)
Runtime:addEventListener("touch", function(e)
	print("touch", e.phase, e.x, e.y)
end)
