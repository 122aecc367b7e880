-- Channel numbers, times and fades that are not usable numbers; and a sound
-- whose dispose was refused while it played is freed after it stops.
local function u16(n) return string.char(n % 256, math.floor(n / 256) % 256) end
local function u32(n) return u16(n % 65536) .. u16(math.floor(n / 65536)) end
local data = string.rep(u16(8000) .. u16(65536 - 8000), 400)
local f = assert(io.open(system.pathForFile("tone.wav", system.DocumentsDirectory), "wb"))
f:write("RIFF", u32(36 + #data), "WAVE", "fmt ", u32(16), u16(1), u16(1), u32(8000),
        u32(16000), u16(2), u16(16), "data", u32(#data), data)
f:close()
local sound = audio.loadSound("tone.wav", system.DocumentsDirectory)
for _, ch in ipairs({ 2 ^ 31, -2 ^ 31, 2 ^ 53, 0 / 0, 1 / 0 }) do
  audio.pause(ch)
  audio.resume(ch)
  audio.setVolume(0.5, { channel = ch })
  audio.getSourceFromChannel(ch)
  audio.isChannelActive(ch)
  audio.findFreeChannel(ch)
  audio.seek(100, ch)
end
audio.stop(0 / 0)
print("play nan fade", audio.play(sound, { fadein = 0 / 0, loops = 0 / 0, duration = 0 / 0 }))
audio.fade({ time = 0 / 0, volume = 0 / 0 })
audio.fadeOut({ time = 1 / 0 })
print("stopWithDelay nan", pcall(audio.stopWithDelay, 0 / 0))

local ch = audio.play(sound, { loops = -1 })
print("playing", ch > 0)
audio.dispose(sound) -- refused: still playing
print("still valid", pcall(audio.getDuration, sound))
audio.stop()
audio.dispose(sound)
local ok, message = pcall(audio.play, sound)
print("disposed", ok, message:find("previously disposed") ~= nil)
