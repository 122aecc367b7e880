-- Channel calls on sounds that are still playing: pause and resume by 0,
-- seek and rewind, fades and delayed stops, and the calls that are refused.
-- On the virtual clock (30 frames a second) a delayed stop and a fade-out of
-- 30 ms end in the first frame at or after 30 ms: the next one.

local function u16(n) return string.char(n % 256, math.floor(n / 256) % 256) end
local function u32(n) return u16(n % 65536) .. u16(math.floor(n / 65536)) end

-- Two seconds of 16-bit mono silence at 8 kHz.
local data = string.rep("\0\0", 16000)
local f = assert(io.open(system.pathForFile("long.wav", system.DocumentsDirectory), "wb"))
f:write("RIFF", u32(36 + #data), "WAVE", "fmt ", u32(16), u16(1), u16(1), u32(8000),
        u32(16000), u16(2), u16(16), "data", u32(#data), data)
f:close()

local long = audio.loadStream("long.wav", system.DocumentsDirectory)
print("duration", audio.getDuration(long))
local function refused(f, ...)
    local ok, err = pcall(f, ...)
    return ok, (tostring(err):gsub("0x%x+", "PTR"))
end
print("two arguments", refused(audio.getDuration, long, 1))
print("no handle", audio.play(nil))

local ended = {}
local t0 = system.getTimer()
local function listener(e)
    ended[#ended + 1] = e.channel .. ":" .. tostring(e.completed) .. "@" ..
                        string.format("%.1f", system.getTimer() - t0)
end
audio.play(long, { channel = 1, onComplete = listener })
audio.play(long, { channel = 2, onComplete = listener })
audio.play(long, { channel = 3, onComplete = listener, fadein = 50 })

print("pause all", audio.pause(0), audio.isChannelPaused(1), audio.isChannelPaused(2))
print("resume all", audio.resume(0), audio.isChannelPlaying(1))
print("seek", audio.seek(1000), audio.seek(500, long), audio.seek(500, { channel = 2 }))
print("rewind", audio.rewind(), audio.rewind(long), audio.rewind({ channel = 1 }),
      audio.rewind(1, 2))
print("seek nothing", audio.seek())
print("stop nil", audio.stop(nil))
print("stop string", audio.stop("all"))
print("volume", audio.setVolume(0.25, { channel = 2 }), audio.getVolume({ channel = 2 }),
      audio.getVolume())
print("fade", audio.fade({ channel = 2, time = 20, volume = 0.5 }))
print("delayed stop", audio.stopWithDelay(30, 1), audio.stopWithDelay(30, 0))
print("fade out", audio.fadeOut({ channel = 3, time = 30 }))

local done
Runtime:addEventListener("enterFrame", function()
    if done then return end
    if #ended < 2 then
        return
    end
    done = true
    table.sort(ended)
    print("ended", table.concat(ended, " "), audio.getVolume({ channel = 2 }))
    print("stop rest", audio.stop())
    audio.dispose(long)
    print("disposed", refused(audio.rewind, long))
    print("disposed play", refused(audio.play, long))
    native.requestExit()
end)
