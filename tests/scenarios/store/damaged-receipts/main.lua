-- A damaged receipts file is moved aside and purchases work; the catalogue
-- comes from --store-products and approves by itself.
local store = require("store")
store.init(function(event)
    local t = event.transaction
    print(event.name, t.state, t.productIdentifier, t.quantity, type(t.receipt))
    store.finishTransaction(t)
end)
store.purchase({"gems", "gems", "gems"})
local path = system.pathForFile("store.sqlite3.corrupt", system.ApplicationSupportDirectory)
local f = io.open(path, "rb")
print("moved aside", f and #f:read("*a"))
if f then f:close() end
