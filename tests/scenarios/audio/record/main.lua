-- Recording the --microphone file (8 kHz mono, sample i = (i * 37) % 2000 -
-- 1000) to AIFF, the recorder's argument rules, and the session's category
-- while it records.
local path = system.pathForFile("rec.aif", system.DocumentsDirectory)
local never = system.pathForFile("never.aif", system.DocumentsDirectory)

local r = media.newRecording(path)
print("recorder", type(r), r:getSampleRate(), r:isRecording(), r.noSuchMethod)
r:setSampleRate(22050.9)
print("truncated", r:getSampleRate())
for _, v in ipairs({ -5, 0, 0 / 0, 200000 }) do r:setSampleRate(v) end
print("refused rates keep", r:getSampleRate())
print("no path", type(media.newRecording()), media.newRecording():isRecording())
r:setSampleRate(8000)

-- Stopped in the frame it started: the permission's answer starts nothing.
local cancelled = media.newRecording(never)
cancelled:startRecording()
cancelled:stopRecording()

audio.setSessionProperty(audio.MixMode, audio.AmbientMixMode)
print("category", audio.getSessionProperty(audio.MixMode) == audio.AmbientMixMode)
r:startRecording()
print("waiting for permission", r:isRecording())

local frame = 0
Runtime:addEventListener("enterFrame", function()
    frame = frame + 1
    if frame == 2 then
        print("recording", r:isRecording(), "cancelled", cancelled:isRecording(),
              audio.getSessionProperty(audio.MixMode) == audio.PlayAndRecordMixMode)
    elseif frame == 12 then
        r:stopRecording()
        print("stopped", r:isRecording(),
              audio.getSessionProperty(audio.MixMode) == audio.AmbientMixMode,
              io.open(never, "rb") == nil)
        local f = assert(io.open(path, "rb"))
        local b = f:read("*a")
        f:close()
        local function be16(at) local x, y = b:byte(at, at + 1) return x * 256 + y end
        local function be32(at) return be16(at) * 65536 + be16(at + 2) end
        print("form", b:sub(1, 4), b:sub(9, 12))
        local at, comm, ssnd = 13
        while at + 8 <= #b do
            local id, size = b:sub(at, at + 3), be32(at + 4)
            if id == "COMM" then comm = at + 8 elseif id == "SSND" then ssnd = at + 8 end
            at = at + 8 + size + size % 2
        end
        -- The rate is an 80-bit extended float: exponent, then the mantissa.
        local exponent = be16(comm + 8) - 16383
        local rate = math.floor(be32(comm + 10) / 2 ^ (31 - exponent) + 0.5)
        local frames = be32(comm + 2)
        print("channels", be16(comm), "bits", be16(comm + 6), "rate", rate, "frames", frames)
        local first = ssnd + 8 + be32(ssnd) -- after offset and block size
        local same = true
        for i = 0, frames - 1 do
            local v = be16(first + 2 * i)
            if v >= 32768 then v = v - 65536 end
            if v ~= (i * 37) % 2000 - 1000 then same = false end
        end
        print("holds the source", same)
        native.requestExit()
    end
end)
