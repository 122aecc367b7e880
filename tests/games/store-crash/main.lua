-- Run with STORE_RUN=buy: a purchase approved by the input script is granted
-- but never finished (the process is killed). Otherwise: whatever the store
-- delivers is printed and finished.
local store = require("store")
local buying = os.getenv("STORE_RUN") == "buy"
store.init(function(event)
    local t = event.transaction
    print("delivered", t.productIdentifier, t.state, t.quantity)
    if buying then
        print("granted, not finished")
    else
        store.finishTransaction(t)
    end
end)
if buying then
    store.purchase("vip")
end
