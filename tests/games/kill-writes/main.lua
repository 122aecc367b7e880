-- Writes that take a while: a slow download into Documents and a saved
-- picture every frame. Prints "writing" once a temporary file of either is
-- on disk, so the test knows when a SIGKILL catches one mid-way.
local lfs = require("lfs")
local port = io.open("port"):read("*a")
network.download("http://127.0.0.1:" .. port .. "/slow?pieces=600&delay=0.05", "GET",
    function() end, "big.bin")
local r = display.newRect(160, 240, 300, 400)
r:setFillColor(0.2, 0.4, 0.8)
local docs = system.pathForFile("", system.DocumentsDirectory)
local told = false
Runtime:addEventListener("enterFrame", function()
    display.save(r, { filename = "shot.png", baseDir = system.DocumentsDirectory })
    if not told then
        for name in lfs.dir(docs) do
            if name:find("^%.korvel%-") then
                told = true
                print("writing")
            end
        end
    end
end)
