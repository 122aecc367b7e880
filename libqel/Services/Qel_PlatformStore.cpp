/*
 * Turns store answers into Lua event tables and gives the shared store classes their common
 * behaviour. A store event starts from the base event table and adds its payload, a list of
 * products or one transaction. Pushing a transaction also moves its ownership to Lua. The provider
 * keeps a weak reference on the Lua state for its whole life and answers name lookups from the
 * list of available stores.
 */
#include "Qel_PlatformStore.hpp"

#include "KorvelLua.h"
#include "Qel_RefCounter.hpp"

#include <lua.hpp>

#include <cstring>

namespace Qel
{

const char* PlatformStoreTransaction::StateName(int state)
{
    // Index 0 doubles as the fallback, so state 0, -1 and 7 all give "undefined".
    static const char* const kNames[] = {"undefined", "purchasing", "purchased", "failed",
                                         "restored",  "cancelled",  "refunded"};
    return state >= 1 && state <= 6 ? kNames[state] : kNames[0];
}

const char* PlatformStoreTransaction::ErrorTypeName(int errorType)
{
    // The fallback is index 1, not 0: an unlisted code such as 9 must read "unknown", since "none"
    // would report no error.
    static const char* const kNames[] = {"none",         "unknown",        "invalidClient",
                                         "cancelled",    "invalidPayment", "paymentNotAllowed",
                                         "restoreFailed"};
    return errorType >= 0 && errorType <= 6 ? kNames[errorType] : kNames[1];
}

namespace
{

// Expects the target table on top of the stack. A null text sets nothing, so the script reads nil
// for that key.
void SetText(lua_State* L, const char* key, const char* value)
{
    if (value)
    {
        lua_pushstring(L, value);
        lua_setfield(L, -2, key);
    }
}

} // namespace

int ProductListEvent::Push(lua_State* L) const
{
    MEvent::Push(L);
    lua_newtable(L);
    // A null list counts as empty, so the script still gets a "products" table, with no elements.
    const int count = fList ? fList->Count() : 0;
    for (int i = 0; i < count; ++i)
    {
        lua_newtable(L);
        SetText(L, "title", fList->Title(i));
        SetText(L, "description", fList->Description(i));
        lua_pushnumber(L, fList->Price(i));
        lua_setfield(L, -2, "price");
        SetText(L, "localizedPrice", fList->LocalizedPrice(i));
        SetText(L, "productIdentifier", fList->ProductIdentifier(i));
        SetText(L, "priceLocale", fList->PriceLocale(i));
        SetText(L, "priceCurrencyCode", fList->PriceCurrencyCode(i));
        // Lua arrays start at 1: product 0 of the list goes to slot 1.
        lua_rawseti(L, -2, i + 1);
    }
    lua_setfield(L, -2, "products");
    return 1;
}

int StoreTransactionEvent::Push(lua_State* L) const
{
    MEvent::Push(L);
    if (fTransaction)
    {
        // From here on the userdata's collector deletes the transaction.
        KorvelLuaPushUserdata(L, fTransaction, TransactionMetatable());
        // Ownership has passed on, so the pointer is cleared to keep the event's destructor from
        // deleting the transaction too. A second push of the same event would carry no
        // "transaction" field.
        fTransaction = nullptr;
        lua_setfield(L, -2, "transaction");
    }
    return 1;
}

PlatformStore::PlatformStore(const WeakLuaStateRef& handle)
    : fTransactionNotifier(handle, true), fProductListNotifier(handle, false)
{
}

PlatformStore::~PlatformStore() = default;

PlatformStoreProvider::PlatformStoreProvider(const WeakLuaStateRef& handle)
    : fHandle{nullptr, handle.fL, 0}
{
    // The counter is taken through RetainWeak instead of being copied in the initializer, and the
    // destructor's ReleaseWeak pairs with it.
    RefCounter::RetainWeak(fHandle.fCounter, handle.fCounter);
}

PlatformStoreProvider::~PlatformStoreProvider()
{
    RefCounter::ReleaseWeak(fHandle.fCounter);
}

bool PlatformStoreProvider::IsStoreAvailable(const char* storeName) const
{
    // A null or empty name is no store. Other names must match an entry exactly, case included.
    if (!storeName || !*storeName)
    {
        return false;
    }
    for (const std::string& name : fAvailableStores)
    {
        if (name == storeName)
        {
            return true;
        }
    }
    return false;
}

} // namespace Qel
