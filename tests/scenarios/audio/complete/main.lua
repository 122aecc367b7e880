-- Sounds end on the virtual clock: a 250 ms sound played at time T reports
-- its end in the first frame at or after T + 250 ms, the same frame on every
-- run. Loops, table listeners and stops, then the library's refusals.
local function u16(n) return string.char(n % 256, math.floor(n / 256) % 256) end
local function u32(n) return u16(n % 65536) .. u16(math.floor(n / 65536)) end

-- A 16-bit mono square wave at 44.1 kHz, `ms` long.
local function writeWav(name, ms)
    local frames = 44100 * ms / 1000
    local samples = {}
    for i = 1, frames do
        samples[i] = u16((i % 100 < 50) and 8000 or (65536 - 8000))
    end
    local data = table.concat(samples)
    local f = assert(io.open(system.pathForFile(name, system.DocumentsDirectory), "wb"))
    f:write("RIFF", u32(36 + #data), "WAVE", "fmt ", u32(16), u16(1), u16(1), u32(44100),
            u32(88200), u16(2), u16(16), "data", u32(#data), data)
    f:close()
end

writeWav("beep.wav", 250)
local bad = assert(io.open(system.pathForFile("bad.wav", system.DocumentsDirectory), "wb"))
bad:write("RIFF\0\0\0\0WAVEnot really a sound file")
bad:close()

print("missing", audio.loadSound("missing.wav", system.DocumentsDirectory))
print("corrupt", audio.loadStream("bad.wav", system.DocumentsDirectory))
print("not a name", audio.loadSound({}))

local beep = audio.loadSound("beep.wav", system.DocumentsDirectory)
print("loaded", type(beep), audio.loadSound("beep.wav", system.DocumentsDirectory) == beep)
audio.dispose(beep) -- the second load's count
print("duration", audio.getDuration(beep))
print("channels", audio.totalChannels, audio.freeChannels, audio.reservedChannels)

local frame = 0
local t0 = system.getTimer()
local function elapsed() return string.format("%.1f", system.getTimer() - t0) end

local ch, source
ch, source = audio.play(beep, { channel = 3, onComplete = function(e)
    print("ended", e.name, e.phase, e.completed, e.channel == ch, e.source == source,
          e.handle == beep, "after", elapsed(), "frame", frame)
end })
print("play", ch, source > 0, audio.getSourceFromChannel(3) == source,
      audio.getChannelFromSource(source))
print("busy", audio.play(beep, { channel = 3, onComplete = function() print("never") end }))
print("state", audio.isChannelActive(3), audio.isChannelPlaying(3), audio.isChannelPaused(3),
      audio.isChannelActive(0), audio.isChannelActive(40), audio.freeChannels)

local twice = audio.play(beep, { channel = 4, loops = 1, onComplete = function(e)
    print("looped once", e.completed, "after", elapsed(), "frame", frame)
end })
audio.play(beep, { channel = 6, onComplete = { audio = function() print("never: a table") end } })

local stopTime
Runtime:addEventListener("enterFrame", function()
    frame = frame + 1
    local t = system.getTimer() - t0
    if frame == 7 then
        print("at", elapsed(), "playing", audio.isChannelPlaying(3), audio.isChannelPlaying(twice))
    elseif frame == 40 then
        local c = audio.play(beep, { channel = 5, loops = -1, onComplete = function(e)
            print("stopped", e.channel, e.completed, e.phase, "on the next frame",
                  system.getTimer() > stopTime)
        end })
        print("looping", c, audio.pause(5), audio.isChannelPaused(5), audio.resume(5),
              audio.isChannelPlaying(5))
        stopTime = system.getTimer()
        print("stop", audio.stop(5), "listener not yet called")
        print("after stop", audio.isChannelActive(5))
    elseif frame == 42 then
        print("stop nothing", audio.stop(0), audio.stop(), audio.pause(0))
        print("master", audio.setVolume(0), audio.getVolume(), audio.setVolume(0.5, 2),
              audio.getVolume(), audio.setVolume(-1), audio.getVolume(), audio.setVolume(1.5),
              audio.getVolume())
        print("channel volume", audio.setVolume(2, { channel = 1 }), audio.getVolume({ channel = 1 }),
              audio.setVolume(-0.5, { channel = 1 }), audio.getVolume({ channel = 1 }))
        -- Plays without a channel leave reserved ones alone; finding does not.
        print("reserve", audio.reserveChannels(2), audio.reservedChannels,
              audio.unreservedFreeChannels, (audio.findFreeChannel()), (audio.play(beep)))
        audio.stop()
        print("unknown key", audio.noSuchKey)
    elseif frame == 43 then
        audio.dispose(beep)
        local ok, err = pcall(audio.dispose, beep)
        print("disposed", ok, (err:gsub("0x%x+", "PTR")))
        native.requestExit()
    end
end)
