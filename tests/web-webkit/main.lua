-- A web view on WebKitGTK shows a page served on 127.0.0.1 at its pixels.
display.newRect(80, 120, 160, 240):setFillColor(0, 0, 1)
local port = io.open("port"):read("*l")
local view = native.newWebView(80, 120, 100, 100)
view:addEventListener("urlRequest", function(event)
    print("urlRequest", event.type, event.errorCode)
end)
view:request("http://127.0.0.1:" .. port .. "/green.html")
