-- A purchase flow against the local catalogue: products, payments answered by
-- the input script, finishing, restoring, and observing stopped and resumed.
local store = require("store")
local json = require("json")
local mime = require("mime")

local frame = 1
local function show(label, t)
    local line = {label, "frame " .. frame}
    for _, key in ipairs({"state", "errorType", "errorString", "productIdentifier", "quantity"}) do
        line[#line + 1] = key .. "=" .. tostring(t[key])
    end
    line[#line + 1] = "identifier=" .. type(t.identifier)
    line[#line + 1] = "date=" .. type(t.date)
    line[#line + 1] = "signature=" .. tostring(t.signature)
    line[#line + 1] = "original=" .. tostring(t.originalIdentifier)
    line[#line + 1] = "unknown=" .. tostring(t.bogus)
    print(table.concat(line, " "))
    if t.receipt then
        local r = json.decode(mime.unb64(t.receipt))
        print("  receipt", r.productIdentifier, r.quantity, r.environment,
            r.transactionIdentifier == t.identifier)
    end
    if t.originalReceipt then
        local r = json.decode(mime.unb64(t.originalReceipt))
        print("  original receipt", r.productIdentifier, r.transactionIdentifier == t.originalIdentifier)
    end
end

local function onTransaction(event)
    show(event.name, event.transaction)
    store.finishTransaction(event.transaction)
end
store.init(onTransaction)

local function listProducts(label)
    return function(event)
        print(label, event.name, "frame " .. frame, "isError=" .. tostring(event.isError))
        for _, p in ipairs(event.products) do
            print("  product", p.productIdentifier, p.title, p.description, p.price, p.localizedPrice,
                p.priceLocale, p.priceCurrencyCode)
        end
        print("  invalid", table.concat(event.invalidProducts, ","))
    end
end
store.loadProducts({"gems", "vip", "bogus", "gems"}, listProducts("list 1"))
local tableListener = {productList = function(self, event)
    print("table listener", self.label, #event.products, #event.invalidProducts)
end, label = "self ok"}
store.loadProducts({}, tableListener)

store.purchase({"coins", "coins"})
store.purchase({{productIdentifier = "vip"}, {title = "skipped"}})
store.purchase({42})
store.purchase("gems")

Runtime:addEventListener("enterFrame", function()
    frame = frame + 1
    if frame == 6 then
        print("restore")
        store.restore()
    elseif frame == 8 then
        print("restore again")
        store.restore()
    elseif frame == 10 then
        print("stop observing")
        store.init()
        store.purchase("gems")
    elseif frame == 13 then
        print("observe again")
        store.init({storeTransaction = function(self, event)
            print("as self", self.name)
            show(event.name, event.transaction)
        end, name = "table"})
    end
end)
