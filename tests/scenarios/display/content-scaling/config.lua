application = {
	content = {
		width = 320,
		height = 480,
		scale = "letterbox",
		imageSuffix = { ["_2x"] = 2, ["_4x"] = 4, bad = "x" },
	},
}
