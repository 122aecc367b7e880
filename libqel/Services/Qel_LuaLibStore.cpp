/*
 * Lets scripts choose a store, load products, buy, restore and finish transactions, and read the
 * fields of a transaction. Calls go from the Lua context to the platform's store provider and on
 * to its active store. Init selects that store, and the calls that need one log a message and do
 * nothing while there is none. Listeners sit in two notifiers of the store, one for transactions
 * and one for product lists. A transaction is a userdata that owns its C++ object until it is
 * collected.
 */
#include "Qel_LuaLibStore.hpp"
#include "Qel_Lua.hpp"

#include "KorvelLua.h"
#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_PlatformStore.hpp"

#include <lua.hpp>

#include <cstring>

namespace Qel
{

namespace
{

const char kNotSupported[] = "the store API is not supported on this platform";
const char kNotLoaded[] = "an available store has not been loaded by store.init()";

// Gives null when the platform, the context or the provider is absent, so callers need only one
// test.
PlatformStoreProvider* GetProvider(lua_State* L)
{
    MPlatform* platform = LuaContext::GetPlatform(L);
    LuaContext* context = LuaContext::GetContext(L);
    return platform && context ? platform->GetStoreProvider(context->GetWeakRef()) : nullptr;
}

// The active store, or null after logging why there is none. Quiet when
// there is no runtime at all.
PlatformStore* ActiveStore(lua_State* L)
{
    if (!LuaContext::GetRuntime(L))
    {
        return nullptr;
    }
    PlatformStoreProvider* provider = GetProvider(L);
    if (!provider)
    {
        KorvelLuaWarning(L, kNotSupported);
        return nullptr;
    }
    PlatformStore* store = provider->GetActiveStore();
    if (!store)
    {
        KorvelLuaError(L, kNotLoaded);
    }
    return store;
}

int Init(lua_State* L)
{
    // Asks the provider directly and not through ActiveStore, because this is the call that makes
    // a store active. It returns silently when there is no runtime, provider or store.
    PlatformStoreProvider* provider = LuaContext::GetRuntime(L) ? GetProvider(L) : nullptr;
    if (!provider)
    {
        return 0;
    }
    const char* name = nullptr;
    int listenerIndex = 1;
    // A number also counts as a store name, and lua_tostring turns it into text. For any other
    // type the name stays null and argument 1 is examined as the listener, so init(f) and
    // init("x", f) both find f.
    if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER)
    {
        name = lua_tostring(L, 1);
        listenerIndex = 2;
    }
    provider->UseStore(name);
    PlatformStore* store = provider->GetActiveStore();
    if (!store)
    {
        return 0;
    }
    PlatformNotifier& notifier = store->GetTransactionNotifier();
    if (KorvelLuaIsListener(L, listenerIndex, "storeTransaction"))
    {
        // The order matters in both branches. The listener is in place before observing starts,
        // and observing stops before the notifier is emptied, so observing never begins or goes on
        // without a listener.
        notifier.SetListener(L, listenerIndex);
        store->StartObservingTransactions();
    }
    else
    {
        store->StopObservingTransactions();
        notifier.CleanupNotifier();
    }
    return 0;
}

int LoadProducts(lua_State* L)
{
    PlatformStore* store = ActiveStore(L);
    if (!store)
    {
        return 0;
    }
    // Checked before the listener is taken, so a refused request leaves no
    // listener waiting for an answer that never comes.
    if (!lua_istable(L, 1))
    {
        KorvelLuaError(L, "store.loadProducts() requires a product identifiers table");
        return 0;
    }
    PlatformNotifier& notifier = store->GetProductListNotifier();
    if (KorvelLuaIsListener(L, 2, "productList"))
    {
        notifier.SetListener(L, 2);
    }
    else
    {
        // A request without a listener still runs, but the earlier listener is removed first, so
        // it is not left in place for this request's answer.
        notifier.CleanupNotifier();
    }
    store->LoadProducts(L, 1);
    return 0;
}

int Purchase(lua_State* L)
{
    PlatformStore* store = ActiveStore(L);
    if (!store)
    {
        return 0;
    }
    if (lua_istable(L, 1) || lua_type(L, 1) == LUA_TSTRING)
    {
        store->Purchase(L, 1);
    }
    else
    {
        KorvelLuaWarning(L, "store.purchase() expected a table as first argument (got %s)",
                         luaL_typename(L, 1));
    }
    return 0;
}

// Raises a Lua error for anything but a transaction userdata. It returns the box and not the
// transaction, because TransactionCollect has to clear the pointer inside it.
PlatformStoreTransaction** CheckTransaction(lua_State* L, int index)
{
    return static_cast<PlatformStoreTransaction**>(
        luaL_checkudata(L, index, StoreTransactionEvent::TransactionMetatable()));
}

int FinishTransaction(lua_State* L)
{
    PlatformStore* store = ActiveStore(L);
    if (!store)
    {
        return 0;
    }
    PlatformStoreTransaction** box = CheckTransaction(L, 1);
    store->FinishTransaction(*box);
    return 0;
}

int Restore(lua_State* L)
{
    if (PlatformStore* store = ActiveStore(L))
    {
        store->RestoreCompletedTransactions();
    }
    return 0;
}

int StoreIndex(lua_State* L)
{
    // As the __index handler this runs only for keys that the store table does not hold itself. A
    // key it does not know returns no value, which a script reads as nil.
    const char* key = lua_tostring(L, 2);
    if (!key)
    {
        return 0;
    }
    // The key is compared before ActiveStore is asked, so reading an unknown field does not log a
    // message about a missing store.
    const bool isActive = !std::strcmp(key, "isActive");
    const bool canPurchase = !std::strcmp(key, "canMakePurchases");
    const bool canLoad = !std::strcmp(key, "canLoadProducts");
    if (!isActive && !canPurchase && !canLoad)
    {
        return 0;
    }
    PlatformStore* store = ActiveStore(L);
    bool value = false;
    if (store)
    {
        // Reaching this point already proves that a store is active, so isActive needs no further
        // question.
        value = isActive      ? true
                : canPurchase ? store->CanMakePurchases()
                              : store->CanLoadProducts();
    }
    lua_pushboolean(L, value);
    return 1;
}

void PushText(lua_State* L, const char* text)
{
    // An absent text becomes nil and not an empty string, so a script can tell the two apart.
    if (text)
    {
        lua_pushstring(L, text);
    }
    else
    {
        lua_pushnil(L);
    }
}

int TransactionIndex(lua_State* L)
{
    PlatformStoreTransaction* t = *CheckTransaction(L, 1);
    const char* key = lua_tostring(L, 2);
    // A box whose transaction has been deleted answers nil for every key.
    if (!t || !key)
    {
        return 0;
    }
    if (!std::strcmp(key, "state"))
    {
        lua_pushstring(L, PlatformStoreTransaction::StateName(t->GetState()));
    }
    else if (!std::strcmp(key, "errorType"))
    {
        lua_pushstring(L, PlatformStoreTransaction::ErrorTypeName(t->GetErrorType()));
    }
    else if (!std::strcmp(key, "errorString"))
    {
        PushText(L, t->GetErrorString());
    }
    else if (!std::strcmp(key, "productIdentifier"))
    {
        PushText(L, t->GetProductIdentifier());
    }
    else if (!std::strcmp(key, "receipt"))
    {
        PushText(L, t->GetReceipt());
    }
    else if (!std::strcmp(key, "signature"))
    {
        PushText(L, t->GetSignature());
    }
    else if (!std::strcmp(key, "identifier"))
    {
        PushText(L, t->GetIdentifier());
    }
    else if (!std::strcmp(key, "date"))
    {
        PushText(L, t->GetDate());
    }
    else if (!std::strcmp(key, "originalReceipt"))
    {
        PushText(L, t->GetOriginalReceipt());
    }
    else if (!std::strcmp(key, "originalIdentifier"))
    {
        PushText(L, t->GetOriginalIdentifier());
    }
    else if (!std::strcmp(key, "originalDate"))
    {
        PushText(L, t->GetOriginalDate());
    }
    else if (!std::strcmp(key, "quantity"))
    {
        lua_pushinteger(L, t->GetQuantity());
    }
    else
    {
        return 0;
    }
    return 1;
}

int TransactionCollect(lua_State* L)
{
    PlatformStoreTransaction** box = CheckTransaction(L, 1);
    // The userdata owns the transaction. Clearing the pointer after the delete lets
    // TransactionIndex recognise a box that has already been collected.
    delete *box;
    *box = nullptr;
    return 0;
}

} // namespace

int LuaLibStore::Open(lua_State* L)
{
    const luaL_Reg functions[] = {
        {"init", &Init},         {"loadProducts", &LoadProducts},
        {"purchase", &Purchase}, {"finishTransaction", &FinishTransaction},
        {"restore", &Restore},   {nullptr, nullptr},
    };
    Qel::Lua::Register(L, "store", functions);
    // Kept as an absolute index, because the pushes below would shift a relative one.
    const int store = lua_gettop(L);

    lua_newtable(L);
    lua_pushcfunction(L, &StoreIndex);
    lua_setfield(L, -2, "__index");
    // The table needs two references, one for the global and one for the metatable slot, and each
    // of the two calls below pops one.
    lua_pushvalue(L, -1);
    lua_setglobal(L, "LuaLibStore");
    lua_setmetatable(L, store);

    PlatformStoreProvider* provider = GetProvider(L);
    lua_newtable(L);
    if (provider)
    {
        for (const std::string& name : provider->GetAvailableStores())
        {
            if (!name.empty())
            {
                // The names become keys with the value true, so a script can test for a store by
                // name. Without a provider the table stays empty and the target is "none".
                lua_pushboolean(L, 1);
                lua_setfield(L, -2, name.c_str());
            }
        }
    }
    lua_setfield(L, store, "availableStores");
    const char* target = provider ? provider->GetTargetedStoreName() : nullptr;
    lua_pushstring(L, target ? target : "none");
    lua_setfield(L, store, "target");

    luaL_newmetatable(L, StoreTransactionEvent::TransactionMetatable());
    lua_pushcfunction(L, &TransactionIndex);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, &TransactionCollect);
    lua_setfield(L, -2, "__gc");
    Lua::SealMetatable(L, -1);
    lua_pop(L, 1);

    // Drops anything left above the library table, which is the one value returned.
    lua_settop(L, store);
    return 1;
}

} // namespace Qel
