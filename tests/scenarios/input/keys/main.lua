-- Keys carry the key table's names and codes; printable keys type characters.
Runtime:addEventListener("key", function(e)
	print("key", e.phase, e.keyName, e.nativeKeyCode, e.descriptor, e.isShiftDown, e.isAltDown,
		e.isCtrlDown, e.isCommandDown, e.device)
end)
Runtime:addEventListener("character", function(e)
	print("character", e.character)
end)
