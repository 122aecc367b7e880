-- A short sound plays on a chosen channel; its listener hears about it on a
-- later frame. A looping one is stopped and says so. The sound plays in real
-- time, so the game waits for it frame by frame and ends itself when done:
-- nothing printed depends on how many frames that took.
local socket = require("socket")

local function u16(n) return string.char(n % 256, math.floor(n / 256) % 256) end
local function u32(n) return u16(n % 65536) .. u16(math.floor(n / 65536)) end

-- 40 ms of a 16-bit mono square wave at 8 kHz.
local function writeWav(name, frames)
    local samples = {}
    for i = 1, frames do
        samples[i] = u16((i % 20 < 10) and 8000 or (65536 - 8000))
    end
    local data = table.concat(samples)
    local f = assert(io.open(system.pathForFile(name, system.DocumentsDirectory), "wb"))
    f:write("RIFF", u32(36 + #data), "WAVE", "fmt ", u32(16), u16(1), u16(1), u32(8000),
            u32(16000), u16(2), u16(16), "data", u32(#data), data)
    f:close()
end

writeWav("beep.wav", 320)
local bad = assert(io.open(system.pathForFile("bad.wav", system.DocumentsDirectory), "wb"))
bad:write("RIFF\0\0\0\0WAVEnot really a sound file")
bad:close()

print("missing", audio.loadSound("missing.wav", system.DocumentsDirectory))
print("corrupt", audio.loadStream("bad.wav", system.DocumentsDirectory))

local beep = audio.loadSound("beep.wav", system.DocumentsDirectory)
print("loaded", type(beep), audio.loadSound("beep.wav", system.DocumentsDirectory) == beep)
print("duration", audio.getDuration(beep))
print("channels", audio.totalChannels, audio.freeChannels, audio.reservedChannels)

local frame = 0
local started
local pending = 0
local function report(event)
    pending = pending - 1
    print("event", event.name, event.channel, event.handle == beep, event.completed, event.phase,
          event.source == started, frame >= 1)
end

pending = pending + 1
local ch, source = audio.play(beep, { channel = 3, onComplete = report })
started = source
print("play", ch, source > 0, audio.getSourceFromChannel(3) == source,
      audio.getChannelFromSource(source))
print("busy", audio.play(beep, { channel = 3, onComplete = function() print("never") end }))
print("state", audio.isChannelActive(3), audio.isChannelPlaying(3), audio.isChannelPaused(3),
      audio.isChannelActive(0), audio.isChannelActive(40), audio.freeChannels)

local phase = "beep"
local stopFrame
Runtime:addEventListener("enterFrame", function()
    frame = frame + 1
    if pending > 0 then
        socket.sleep(0.01)
        return
    end
    if phase == "beep" then
        phase = "loop"
        pending = pending + 1
        local c = audio.play(beep, { channel = 5, loops = -1, onComplete = function(e)
            pending = pending - 1
            -- Delivered by the next frame's scheduler run, before its enterFrame.
            print("stopped", e.channel, e.completed, e.phase, frame == stopFrame)
        end })
        print("looping", c, audio.pause(5), audio.isChannelPaused(5), audio.resume(5),
              audio.isChannelPlaying(5))
        stopFrame = frame
        print("stop", audio.stop(5))
        print("after stop", audio.isChannelActive(5))
    elseif phase == "loop" then
        phase = "done"
        print("stop nothing", audio.stop(0), audio.stop(), audio.pause(0))
        print("master", audio.setVolume(0), audio.getVolume(), audio.setVolume(0.5, 2),
              audio.getVolume())
        -- Plays without a channel leave reserved ones alone; finding does not.
        print("reserve", audio.reserveChannels(2), audio.reservedChannels,
              audio.unreservedFreeChannels, (audio.findFreeChannel()), (audio.play(beep)))
        audio.stop()
        print("unknown key", audio.noSuchKey)
        audio.dispose(beep)
        audio.dispose(beep)
        local ok, err = pcall(audio.dispose, beep)
        print("disposed", ok, (err:gsub("0x%x+", "PTR")))
        native.requestExit()
    end
end)
