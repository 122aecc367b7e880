-- Writes that take a while: a slow download into Documents and a saved
-- picture every frame. Prints "writing" once this run's download has bytes
-- in its temporary file (its own progress event, and a temporary file on
-- disk), so the test knows a SIGKILL now catches one mid-way even while
-- other runs write into the same Documents.
local lfs = require("lfs")
local port = io.open("port"):read("*a")
local docs = system.pathForFile("", system.DocumentsDirectory)
local told = false
local function tell()
    if told then return end
    for name in lfs.dir(docs) do
        if name:find("^%.korvel%-part%-") then
            told = true
            print("writing")
            return
        end
    end
end
network.download("http://127.0.0.1:" .. port .. "/slow?pieces=600&delay=0.05", "GET",
    function(event)
        if event.phase == "progress" and (event.bytesTransferred or 0) > 0 then tell() end
    end, { progress = true }, "big.bin")
-- A small picture: each save is quick, so there are many of them.
local r = display.newRect(40, 40, 64, 64)
r:setFillColor(0.2, 0.4, 0.8)
Runtime:addEventListener("enterFrame", function()
    display.save(r, { filename = "shot.png", baseDir = system.DocumentsDirectory })
end)
