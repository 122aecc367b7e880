print("content", display.contentWidth, display.contentHeight)
