return { greeting = "found lib/helper.lua in the game folder" }
