-- A recording whose file cannot be made stays idle; one without a path
-- records (to nothing) until it is stopped.
local unwritable = media.newRecording(system.pathForFile("no/such/folder/x.aif",
                                                         system.DocumentsDirectory))
local writable = media.newRecording(system.pathForFile("ok.aif", system.DocumentsDirectory))
local nowhere = media.newRecording()
unwritable:startRecording()
writable:startRecording()
nowhere:startRecording()
local frame = 0
Runtime:addEventListener("enterFrame", function()
    frame = frame + 1
    if frame == 3 then
        print("unwritable", unwritable:isRecording(), "writable", writable:isRecording(),
              "no path", nowhere:isRecording())
        nowhere:stopRecording()
        writable:stopRecording()
        print("stopped", nowhere:isRecording(), writable:isRecording())
        native.requestExit()
    end
end)
