-- Pairs: twelve cards face down; turn two, keep them if they match. Shows an
-- image sheet with sprites, transitions for the flips, a masked board, a
-- blurred pause screen and an alert.
local W, H = display.contentWidth, display.contentHeight
local COLUMNS, ROWS, SIZE, GAP = 4, 3, 64, 12

-- Six faces of 64x64 in one image: frames 1..6 of the sheet.
local sheet = graphics.newImageSheet("faces.png", { width = 64, height = 64, numFrames = 6 })

local background = display.newRect(W / 2, H / 2, W, H)
background:setFillColor(0.12, 0.2, 0.16)

-- The board: a felt table seen through a rounded window (the mask).
local board = display.newGroup()
board.x, board.y = W / 2, 250
local felt = display.newRect(board, 0, 0, 320, 400)
felt.fill = { type = "gradient", color1 = { 0.1, 0.45, 0.25 }, color2 = { 0.05, 0.25, 0.12 } }
board:setMask(graphics.newMask("board-mask.png"))

local status = display.newText({ text = "", x = W / 2, y = 28, font = native.systemFontBold, fontSize = 22 })

-- A shuffle that is the same every game with the same seed.
local function shuffled(seed)
    math.randomseed(seed)
    local faces = {}
    for i = 1, COLUMNS * ROWS do
        faces[i] = (i - 1) % 6 + 1
    end
    for i = #faces, 2, -1 do
        local j = math.random(i)
        faces[i], faces[j] = faces[j], faces[i]
    end
    return faces
end

local cards, open, pairsLeft, moves, busy = {}, {}, 6, 0, false

local function updateStatus()
    status.text = pairsLeft == 0 and ("Done in " .. moves .. " moves") or ("Moves: " .. moves)
end

-- A flip: shrink to a line, change the picture, grow back.
local function flip(card, faceUp, onDone)
    transition.to(card, { xScale = 0.01, time = 120, transition = easing.inQuad, onComplete = function()
        card.back.isVisible = not faceUp
        card.face.isVisible = faceUp
        transition.to(card, { xScale = 1, time = 120, transition = easing.outQuad, onComplete = onDone })
    end })
end

-- A matched pair spins its faces once through the whole sheet, then fades.
local function celebrate(card)
    local star = display.newSprite(card, sheet, { name = "spin", start = 1, count = 6, time = 300, loopCount = 1 })
    star:scale(0.5, 0.5)
    star:addEventListener("sprite", function(event)
        if event.phase == "ended" then
            display.remove(star)
        end
    end)
    star:play()
    transition.to(card, { alpha = 0.35, delay = 300, time = 200 })
end

local function tapped(event)
    local card = event.target
    if busy or card.matched or card.face.isVisible then
        return true
    end
    open[#open + 1] = card
    if #open < 2 then
        flip(card, true)
        return true
    end
    busy = true
    moves = moves + 1
    local a, b = open[1], open[2]
    open = {}
    flip(card, true, function()
        if a.kind == b.kind then
            a.matched, b.matched = true, true
            pairsLeft = pairsLeft - 1
            celebrate(a)
            celebrate(b)
            print("pair", a.kind, "moves " .. moves)
            busy = false
        else
            timer.performWithDelay(400, function()
                flip(a, false)
                flip(b, false, function()
                    busy = false
                end)
            end)
        end
        updateStatus()
    end)
    return true
end

local function deal(seed)
    for _, card in ipairs(cards) do
        card:removeSelf()
    end
    cards, open, pairsLeft, moves, busy = {}, {}, 6, 0, false
    local faces = shuffled(seed)
    for i, kind in ipairs(faces) do
        local column, row = (i - 1) % COLUMNS, math.floor((i - 1) / COLUMNS)
        local card = display.newGroup()
        board:insert(card)
        card.x = (column - (COLUMNS - 1) / 2) * (SIZE + GAP)
        card.y = (row - (ROWS - 1) / 2) * (SIZE + GAP) - 40
        card.back = display.newRoundedRect(card, 0, 0, SIZE, SIZE, 8)
        card.back:setFillColor(0.85, 0.3, 0.3)
        card.back.strokeWidth = 3
        card.back:setStrokeColor(1)
        card.face = display.newImage(card, sheet, kind)
        card.face.isVisible = false
        card.kind = kind
        card:addEventListener("tap", tapped)
        cards[i] = card
    end
    updateStatus()
    print("dealt", table.concat(faces, " "))
end

-- Pause: the board blurred behind an alert.
local pauseCover
local function resume()
    display.remove(pauseCover)
    pauseCover = nil
    board.isVisible = true
    transition.resume()
end

local function pause()
    if pauseCover then
        return
    end
    transition.pause()
    pauseCover = display.newSnapshot(W, H)
    pauseCover.x, pauseCover.y = W / 2, H / 2
    local copy = display.capture(board)
    pauseCover.group:insert(copy)
    copy.x, copy.y = board.x - W / 2, board.y - H / 2
    pauseCover:invalidate()
    pauseCover.fill.effect = "filter.blurGaussian"
    pauseCover.fill.effect.horizontal.blurSize = 12
    pauseCover.fill.effect.vertical.blurSize = 12
    board.isVisible = false -- only its blurred copy shows
    native.showAlert("Paused", "Take a breath.", { "Resume", "Deal again" }, function(event)
        if event.action == "clicked" then
            print("alert", event.index == 1 and "resume" or "deal again")
            resume()
            if event.index == 2 then
                deal(os.time())
            end
        end
    end)
end

local pauseButton = display.newText({ text = "II", x = W - 24, y = 28, font = native.systemFontBold, fontSize = 24 })
pauseButton:addEventListener("tap", function()
    pause()
    return true
end)

deal(3)
