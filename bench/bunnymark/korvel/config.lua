application = {
    content = {
        width = 800,
        height = 600,
        fps = 60,
    },
}
