-- A mistyped key: one warning, and the default orientation.
print("launch", display.contentWidth, display.contentHeight)
