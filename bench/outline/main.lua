-- graphics.newOutline of a 1024 x 1024 image, timed on the wall clock (a
-- benchmark, never a test): the first call reads and decodes the image,
-- later calls find it in the texture cache and decode its pixels again (they
-- are let go after each trace). Run:
--   build/bin/korvel --headless --from-files --frames 2 bench/outline
local function timed(label, n)
	local best = math.huge
	local outline
	for _ = 1, n do
		local t0 = os.clock()
		outline = graphics.newOutline(1, "disc1024.png")
		best = math.min(best, os.clock() - t0)
	end
	print(string.format("%s: %.2f ms, %d points", label, best * 1000, #outline / 2))
end
timed("newOutline 1024x1024 (first, with decoding)", 1)
timed("newOutline 1024x1024 (cached image, best of 20)", 20)
