-- A tap delay beyond the longest one (60 s) holds the tap back 60 s, not
-- for ever and not for nothing.
system.setTapDelay(1e300)
Runtime:addEventListener("tap", function(event)
	print("tap", event.numTaps, system.getTimer())
end)
Runtime:addEventListener("touch", function(event)
	print("touch", event.phase, system.getTimer())
end)
