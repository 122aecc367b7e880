-- The OpenAL binding: listener and source state, kinds of parameters, and
-- the errors for parameters it cannot handle.
print("version", al._VERSION, al.INVALID, al.ILLEGAL_ENUM == al.INVALID_NAME + 1,
      al.ILLEGAL_COMMAND == al.INVALID_OPERATION)
print("strings", type(al.Get(al.VERSION)), type(al.Get(al.NONE)))
print("position", select("#", al.Get(al.POSITION)))
al.GetError() -- position is no global state: forget the error it raised

al.Listener(al.GAIN, 0.5)
print("listener gain", al.GetListener(al.GAIN), audio.getVolume())
al.Listener(al.POSITION, 1, 2, 3)
print("listener position", al.GetListener(al.POSITION))
al.Listener(al.ORIENTATION, 0, 0, -1, 0, 1, 0)
print("orientation", al.GetListener(al.ORIENTATION))

local source = audio.getSourceFromChannel(1)
al.Source(source, al.PITCH, 1.5)
al.Source(source, al.LOOPING, true)
print("source", al.GetSource(source, al.PITCH), al.GetSource(source, al.LOOPING),
      al.GetSource(source, al.SOURCE_STATE) == al.INITIAL)
al.Source(source, al.LOOPING, 0)
print("error", al.GetError() == al.NO_ERROR)

for _, call in ipairs({
    function() al.Source(source, al.ORIENTATION, 0, 0, 0, 0, 0, 0) end,
    function() al.Get(al.DISTANCE_MODEL) end,
    function() al.GetListener(al.VENDOR) end,
    function() al.Listener(al.VERSION, 1) end,
}) do
    print("refused", select(2, pcall(call)))
end
