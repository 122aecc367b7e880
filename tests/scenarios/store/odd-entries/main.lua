-- Entries of a catalogue's product list that are no object are skipped with
-- a warning; the products around them stay.
local store = require("store")
store.init(function(event) end)
store.loadProducts({"gems"}, function(event)
    print(event.name, "isError", event.isError, #event.products, #event.invalidProducts)
end)
