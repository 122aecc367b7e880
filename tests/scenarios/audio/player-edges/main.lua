-- The one-sound player paused when it has nothing playing, the session it
-- activates when it starts, and a recorder started, stopped and started
-- again before its permission's answer came.
local function u16(n) return string.char(n % 256, math.floor(n / 256) % 256) end
local function u32(n) return u16(n % 65536) .. u16(math.floor(n / 65536)) end
local samples = {}
for i = 1, 4410 do samples[i] = u16((i % 100 < 50) and 8000 or (65536 - 8000)) end
local data = table.concat(samples)
local f = assert(io.open(system.pathForFile("beep.wav", system.DocumentsDirectory), "wb"))
f:write("RIFF", u32(36 + #data), "WAVE", "fmt ", u32(16), u16(1), u16(1), u32(44100),
        u32(88200), u16(2), u16(16), "data", u32(#data), data)
f:close()
local docs = system.DocumentsDirectory

-- A disposed handle stays disposed, whatever is loaded after it.
local a = audio.loadSound("beep.wav", docs)
audio.dispose(a)
local b = audio.loadSound("beep.wav", docs)
print("a later load is another handle", a ~= b, audio.getDuration(b))
local ok, err = pcall(audio.play, a)
print("the disposed one is refused", ok, err:match("previously disposed") ~= nil)
audio.dispose(b)

local frame = 0
local function done(what) return function() print(what .. " completed", "frame", frame) end end

-- The session goes inactive; starting the player makes it active again.
audio.setSessionProperty(audio.ActiveMode, false)
print("session before", audio.getSessionProperty(audio.ActiveMode))
media.playSound("beep.wav", docs, done("first"))
print("session after playSound", audio.getSessionProperty(audio.ActiveMode))

local path = system.pathForFile("again.aif", docs)
local r = media.newRecording(path)
r:setSampleRate(8000)
r:startRecording()
r:stopRecording()
r:startRecording()

Runtime:addEventListener("enterFrame", function()
    frame = frame + 1
    if frame == 2 then
        print("restarted recorder records", r:isRecording())
    elseif frame == 12 then
        -- The first sound ended: pausing now pauses nothing.
        media.pauseSound()
        media.playSound(nil, done("after an ended sound"))
    elseif frame == 24 then
        media.stopSound()
        media.pauseSound()
        media.playSound("beep.wav", docs, done("after a stop"))
    elseif frame == 36 then
        r:stopRecording()
        local file = assert(io.open(path, "rb"))
        print("recorded bytes", #file:read("*a") > 1000)
        file:close()
        native.requestExit()
    end
end)
