application = {
	content = {
		width = 60,
		height = 60,
		scale = "letterbox",
		imageSuffix = { ["@2x"] = 2 },
	},
}
