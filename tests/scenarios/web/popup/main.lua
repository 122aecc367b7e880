-- The web popup loads the page it was opened with without asking, asks its
-- listener before any other, and closes when the listener refuses, fails or
-- does not keep it open after a failed load.
display.newRect(80, 120, 160, 240):setFillColor(1, 0, 0)

native.showWebPopup({})
native.showWebPopup(0, 0, 0, 100, "http://example.test/none")
print("after a popup of no size", native.cancelWebPopup())

local function report(tag, event)
    print(tag, event.name, event.url, event.type, event.errorMessage, event.errorCode)
end

-- A: links containing "allowed" may load.
native.showWebPopup(10, 20, 100, 100, "http://example.test/start", {
    urlRequest = function(event)
        report("A asked", event)
        return event.url:find("allowed") ~= nil
    end,
})

local steps = {
    [5] = function()
        print("A open after an allowed link", native.cancelWebPopup())
        -- B: a listener that raises an error refuses.
        native.showWebPopup("http://example.test/b", {
            urlRequest = function(event)
                report("B asked", event)
                error("listener broke")
            end,
        })
    end,
    [10] = function()
        print("B after an erroring listener", native.cancelWebPopup())
        -- C: a listener that answers nothing refuses; calls from inside it
        -- are refused too.
        native.showWebPopup("http://example.test/c2", {
            urlRequest = function(event)
                report("C asked", event)
                native.showWebPopup("http://example.test/nested")
                print("C cancel from inside", select("#", native.cancelWebPopup()))
            end,
        })
    end,
    [14] = function()
        print("C after a nil answer", native.cancelWebPopup())
        -- D: no options: the refused listener was dropped, nobody is asked.
        native.showWebPopup("http://example.test/e")
    end,
    [18] = function()
        print("D open without a listener", native.cancelWebPopup())
        -- E: a failed load kept open by answering true.
        native.showWebPopup("http://example.test/g", {
            urlRequest = function(event)
                report("E asked", event)
                print("E cancel from inside", select("#", native.cancelWebPopup()))
                return true
            end,
        })
    end,
    [21] = function()
        print("E kept open after a failure", native.cancelWebPopup())
        -- F: a failure nobody keeps open closes the popup.
        native.showWebPopup("http://example.test/h", {
            urlRequest = function(event)
                report("F asked", event)
            end,
        })
    end,
    [23] = function()
        print("F after an unanswered failure", native.cancelWebPopup())
    end,
}

local frame = 0
Runtime:addEventListener("enterFrame", function()
    frame = frame + 1
    if steps[frame] then
        steps[frame]()
    end
end)
