-- Audio-session properties: the activation flag, categories, read-only
-- codes, codes nobody knows, and the value types.
print("constants", audio.ActiveMode, audio.PlayAndRecordMixMode, audio.supportsSessionProperty)
print("inactive before the first sound", audio.getSessionProperty(audio.ActiveMode))
audio.setVolume(1) -- starts the kit, which activates the session
print("active", audio.getSessionProperty(audio.ActiveMode))
local seen = {}
for _, v in ipairs({ 0, true, false, 1 }) do
    audio.setSessionProperty(audio.ActiveMode, v)
    seen[#seen + 1] = tostring(v) .. " -> " .. tostring(audio.getSessionProperty(audio.ActiveMode))
end
print("set", table.concat(seen, ", "))
audio.setSessionProperty(audio.ActiveMode, 0, "bool")
print("typed bool 0", audio.getSessionProperty(audio.ActiveMode))
audio.setSessionProperty(audio.ActiveMode, true)

print("other audio", audio.getSessionProperty(audio.OtherAudioIsPlaying))
audio.setSessionProperty(audio.OtherAudioIsPlaying, 1)
print("read-only", audio.getSessionProperty(audio.OtherAudioIsPlaying))
print("default category", audio.getSessionProperty(audio.MixMode) == audio.SoloAmbientMixMode)
audio.setSessionProperty(audio.MixMode, audio.AmbientMixMode)
print("category", audio.getSessionProperty(audio.MixMode) == audio.AmbientMixMode)
audio.setSessionProperty(audio.OverrideMixWithOthers, 1)
print("mix with others", audio.getSessionProperty(audio.OverrideMixWithOthers))

local function code(text)
    local a, b, c, d = text:byte(1, 4)
    return ((a * 256 + b) * 256 + c) * 256 + d
end
local hwsr, chsr, chov = code("hwsr"), code("chsr"), code("chov")
print("rates", audio.getSessionProperty(hwsr), audio.getSessionProperty(chsr))
audio.setSessionProperty(chov, 0.25)
print("a Float32", audio.getSessionProperty(chov))
print("unknown code", audio.getSessionProperty(1234))
audio.setSessionProperty(1234, 7.9)
print("set as UInt32", audio.getSessionProperty(1234))
audio.setSessionProperty(1234, 2.5, "Float64")
print("typed Float64, read by its own type", audio.getSessionProperty(1234))
audio.setSessionProperty(1)
audio.setSessionProperty(1, 2, 3, 4)
native.requestExit()
