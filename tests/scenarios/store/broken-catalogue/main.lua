-- A catalogue with a product lacking its identifier fails product requests
-- and payments; nothing is granted.
local store = require("store")
store.init(function(event)
    local t = event.transaction
    print(event.name, t.state, t.errorType, t.productIdentifier)
end)
store.loadProducts({"gems"}, function(event)
    print(event.name, "isError", event.isError, #event.products, #event.invalidProducts)
end)
store.purchase("gems")
