-- The first supported orientation is the launch orientation; the content
-- follows later turns.
print("launch", display.contentWidth, display.contentHeight)
Runtime:addEventListener("resize", function()
	print("resize", display.contentWidth, display.contentHeight)
end)
