-- The store library before and after init: properties, messages, refusals.
local store = require("store")
print("target", store.target, system.getInfo("targetAppStore"))
for name, value in pairs(store.availableStores) do
    print("available", name, value)
end
print("before init", store.isActive, store.canMakePurchases, store.canLoadProducts)
store.purchase({"gems"})
store.restore()
store.loadProducts({"gems"}, function() print("never called") end)
print("other key", store.somethingElse)

store.init("google", function() end)
print("after google", store.isActive)
store.init(function() end)
print("after init", store.isActive, store.canMakePurchases, store.canLoadProducts)
store.purchase(5)
store.loadProducts("x", function() print("never called either") end)
print(pcall(store.finishTransaction, {}))
store.purchase({{title = "no identifier"}, true})

local frames = 0
Runtime:addEventListener("enterFrame", function()
    frames = frames + 1
    if frames == 3 then
        print("done")
    end
end)
