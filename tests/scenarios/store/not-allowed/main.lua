-- A player who may not buy: every payment fails with "paymentNotAllowed".
local store = require("store")
store.init(function(event)
    local t = event.transaction
    print(event.name, t.state, t.errorType, t.productIdentifier, t.quantity, t.receipt)
end)
print("canMakePurchases", store.canMakePurchases)
store.purchase({"gems", "gems"})
