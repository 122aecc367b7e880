-- Scoreboard: reads a table of scores as JSON from a local server into a
-- table view, and shows what went wrong when it cannot. Start the server
-- first: python3 server.py (beside this file).
local launchArgs = ... -- how the game was opened (launchArgs.url with --url)
local widget = require("widget")
local json = require("json")

local W = display.contentWidth

-- The server's port: 8080, or the one a test server wrote into "port".
local function serverBase()
    local file = io.open("port")
    local port = file and file:read("*l") or "8080"
    if file then
        file:close()
    end
    return "http://127.0.0.1:" .. port
end
local base = serverBase()

local background = display.newRect(display.contentCenterX, display.contentCenterY, W, display.contentHeight)
background:setFillColor(0.95)

local title = display.newText({ text = "High scores", x = display.contentCenterX, y = 26,
    font = native.systemFontBold, fontSize = 22 })
title:setFillColor(0.1)

local status = display.newText({ text = "", x = display.contentCenterX, y = 56, width = 300,
    font = native.systemFont, fontSize = 13, align = "center" })
status:setFillColor(0.3)

local function say(text, isError)
    status.text = text
    if isError then
        status:setFillColor(0.8, 0.1, 0.1)
    else
        status:setFillColor(0.3)
    end
    print("status", text)
end

local rows = {}
local list = widget.newTableView({
    left = 10, top = 76, width = W - 20, height = 320,
    onRowRender = function(event)
        local row = event.row
        local entry = rows[row.index]
        local rank = display.newText(row, row.index .. ".", 12, row.contentHeight / 2, native.systemFontBold, 16)
        rank.anchorX = 0
        rank:setFillColor(0.4)
        local name = display.newText(row, entry.name, 48, row.contentHeight / 2, native.systemFont, 16)
        name.anchorX = 0
        name:setFillColor(0)
        local score = display.newText(row, tostring(entry.score), row.contentWidth - 12, row.contentHeight / 2,
            native.systemFontBold, 16)
        score.anchorX = 1
        score:setFillColor(0.1, 0.4, 0.7)
    end,
})

-- A response is good only when the request reached the server, the server
-- said 200, and the body is JSON of the expected shape.
local function decodeScores(event)
    if event.isError then
        return nil, "no answer from the server (" .. tostring(event.response) .. ")"
    end
    if event.status ~= 200 then
        return nil, "the server answered " .. event.status
    end
    local data, _, message = json.decode(event.response)
    if not data then
        return nil, "the answer is not JSON: " .. tostring(message)
    end
    if type(data.scores) ~= "table" then
        return nil, "the answer has no scores"
    end
    return data.scores
end

local onLoaded -- set by the tour below, if it runs

local function load(path)
    say("loading " .. path .. " ...")
    network.request(base .. path, "GET", function(event)
        if event.phase ~= "ended" then
            return
        end
        local scores, problem = decodeScores(event)
        if scores then
            rows = scores
            list:deleteAllRows()
            for _ = 1, #rows do
                list:insertRow({ rowHeight = 44 })
            end
            say(#rows .. " scores")
            for i, entry in ipairs(rows) do
                print("row", i, entry.name, entry.score)
            end
        else
            say(problem, true) -- the old rows stay on screen
        end
        if onLoaded then
            onLoaded()
        end
    end, { timeout = 10 })
end

local buttons = {
    { "Reload", "/scores.json" },
    { "Broken", "/broken.json" },
    { "Missing", "/nothing.json" },
}
for i, spec in ipairs(buttons) do
    widget.newButton({
        label = spec[1], x = 60 + (i - 1) * 100, y = 430, width = 90, height = 40,
        shape = "roundedRect", cornerRadius = 8, fontSize = 16,
        fillColor = { default = { 0.2, 0.45, 0.8 }, over = { 0.1, 0.3, 0.6 } },
        labelColor = { default = { 1, 1, 1 }, over = { 0.9, 0.9, 0.9 } },
        onRelease = function()
            load(spec[2])
        end,
    })
end

-- `korvel --url scoreboard://tour` presses the buttons in turn, each once
-- the answer before it arrived, then ends: how the tests play it.
if launchArgs and launchArgs.url == "scoreboard://tour" then
    local tour = { "/broken.json", "/nothing.json" }
    onLoaded = function()
        local path = table.remove(tour, 1)
        if path then
            load(path)
        else
            native.requestExit()
        end
    end
end

load("/scores.json")
