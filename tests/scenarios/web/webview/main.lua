-- A web view reports every navigation with its type, "loaded" only for a
-- new page, and failures with their message and code but no type.
display.newRect(80, 120, 160, 240):setFillColor(0, 0, 1)

-- The input player's links go to the newest web view: `view`.
local clear = native.newWebView(130, 200, 40, 40)
clear.hasBackground = false
print("hasBackground after false", clear.hasBackground)
local view = native.newWebView(60, 80, 100, 120)
view:addEventListener("urlRequest", function(event)
    print("urlRequest", event.url, event.type, event.errorMessage, event.errorCode)
end)
print("fresh view: back, canGoBack, canGoForward", view:back(), view.canGoBack, view.canGoForward)
print("bounces", view.bounces)
view.bounces = false
print("bounces after false", view.bounces)
print("no size", native.newWebView(0, 0, 0, 10))
view:request("http://example.test/page")

local steps = {
    [3] = function()
        -- Only the part after "#" changes: no new page, no "loaded".
        view:request("http://example.test/page#part")
    end,
    [7] = function()
        print("back", view:back())
    end,
    [11] = function()
        print("canGoForward", view.canGoForward)
        view:request("index.html", system.DocumentsDirectory)
        -- Methods on something that is not a web view do nothing.
        print("on a rect", select("#", view.back(display.newRect(0, 0, 1, 1))))
    end,
    [13] = function()
        view:load("<p>hello</p>")
    end,
}

local frame = 0
Runtime:addEventListener("enterFrame", function()
    frame = frame + 1
    if steps[frame] then
        steps[frame]()
    end
end)
