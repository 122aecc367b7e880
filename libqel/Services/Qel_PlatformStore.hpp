/*
 * Declares what a platform implements to sell products: a transaction, a product list, a store and
 * a provider of stores, along with the events that carry the first two to Lua. A derived store
 * receives requests through the virtual methods, and its two notifiers are where the listeners for
 * the answers are reached. Each event owns the object it was built with. A product list dies with
 * its event, while a transaction goes over to a Lua userdata once pushed. The base store and base
 * provider do nothing and report nothing available.
 */
#pragma once

#include "Qel_Event.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_PlatformNotifier.hpp"

#include <string>
#include <vector>

struct lua_State;

namespace Qel
{

// One transaction of the store handed to Lua as a "store.transaction".
// Texts are null where the transaction has none.
class PlatformStoreTransaction
{
public:
    // The values index the name table in StateName, so a new state needs a name at the same
    // position and a wider range check there.
    enum State
    {
        kStateUndefined = 0,
        kStatePurchasing = 1,
        kStatePurchased = 2,
        kStateFailed = 3,
        kStateRestored = 4,
        kStateCancelled = 5,
        kStateRefunded = 6,
    };
    // These index the table in ErrorTypeName in the same way. Value 1 is also what that method
    // falls back to for a code outside the range.
    enum ErrorType
    {
        kErrorNone = 0,
        kErrorUnknown = 1,
        kErrorInvalidClient = 2,
        kErrorCancelled = 3,
        kErrorInvalidPayment = 4,
        kErrorPaymentNotAllowed = 5,
        kErrorRestoreFailed = 6,
    };

    // Virtual because StoreTransactionEvent deletes transactions through this base type.
    virtual ~PlatformStoreTransaction() = default;
    virtual int GetState() const = 0;
    virtual int GetErrorType() const = 0;
    // The text getters return borrowed pointers; the caller does not free them.
    virtual const char* GetErrorString() const = 0;
    virtual const char* GetProductIdentifier() const = 0;
    virtual const char* GetReceipt() const = 0;
    virtual const char* GetSignature() const = 0;
    virtual const char* GetIdentifier() const = 0;
    virtual const char* GetDate() const = 0;
    virtual const char* GetOriginalReceipt() const = 0;
    virtual const char* GetOriginalIdentifier() const = 0;
    virtual const char* GetOriginalDate() const = 0;
    // How many units the payment bought.
    virtual int GetQuantity() const { return 1; }

    // "purchasing"... ; "undefined" outside 1..6.
    static const char* StateName(int state);
    // "none"... ; "unknown" outside 0..6.
    static const char* ErrorTypeName(int errorType);
};

// The products of one product request.
class PlatformProductList
{
public:
    // ProductListEvent deletes the list through this type, so the destructor has to be virtual.
    virtual ~PlatformProductList() = default;
    // The getters below take an index from 0 to Count() - 1; the event's Push calls them with no
    // other.
    virtual int Count() const = 0;
    virtual const char* Title(int i) const = 0;
    virtual const char* Description(int i) const = 0;
    virtual const char* ProductIdentifier(int i) const = 0;
    // A plain number, unlike the formatted LocalizedPrice. It has no null form, so the script
    // always sees a price.
    virtual double Price(int i) const = 0;
    virtual const char* LocalizedPrice(int i) const = 0;
    virtual const char* PriceLocale(int i) const = 0;
    virtual const char* PriceCurrencyCode(int i) const = 0;
};

// "productList": the event owns its list (may be null: no products).
class ProductListEvent : public MEvent
{
public:
    explicit ProductListEvent(PlatformProductList* list) : fList(list) {}
    // Deleting a null list is harmless, so an event without products needs no special case.
    ~ProductListEvent() override { delete fList; }
    const char* Name() const override { return "productList"; }
    int Push(lua_State* L) const override;

protected:
    PlatformProductList* fList;
};

// "storeTransaction": the event owns its transaction until it is pushed,
// then the "store.transaction" userdata does.
class StoreTransactionEvent : public MEvent
{
public:
    // The metatable name under which Push creates the userdata; code that checks or registers the
    // type has to use the same string.
    static const char* TransactionMetatable() { return "store.transaction"; }

    explicit StoreTransactionEvent(PlatformStoreTransaction* transaction)
        : fTransaction(transaction)
    {
    }
    // Deletes a transaction that was never pushed; after a push the pointer is null and nothing
    // happens.
    ~StoreTransactionEvent() override { delete fTransaction; }
    const char* Name() const override { return "storeTransaction"; }
    int Push(lua_State* L) const override;

private:
    // Mutable because Push is const yet has to give the transaction away and clear the pointer.
    mutable PlatformStoreTransaction* fTransaction;
};

// A store: the transaction listener stays between calls, a product-list
// listener answers once.
class PlatformStore
{
public:
    explicit PlatformStore(const WeakLuaStateRef& handle);
    virtual ~PlatformStore();

    PlatformStore(const PlatformStore&) = delete;
    PlatformStore& operator=(const PlatformStore&) = delete;

    // The defaults below ignore the request, so a platform overrides just what it supports.
    virtual void StartObservingTransactions() {}
    virtual void StopObservingTransactions() {}
    virtual void LoadProducts(lua_State* L, int index) {}
    virtual void Purchase(lua_State* L, int index) {}
    // False until overridden: a store has to declare that it can sell or list products.
    virtual bool CanMakePurchases() const { return false; }
    virtual bool CanLoadProducts() const { return false; }
    virtual void FinishTransaction(PlatformStoreTransaction* transaction) {}
    virtual void RestoreCompletedTransactions() {}

    // Both notifiers are members, so the references last no longer than the store.
    PlatformNotifier& GetTransactionNotifier() { return fTransactionNotifier; }
    PlatformNotifier& GetProductListNotifier() { return fProductListNotifier; }

private:
    PlatformNotifier fTransactionNotifier;
    PlatformNotifier fProductListNotifier;
};

// The platform's stores: which exist, which is in use.
class PlatformStoreProvider
{
public:
    explicit PlatformStoreProvider(const WeakLuaStateRef& handle);
    virtual ~PlatformStoreProvider();

    // A copy would release a weak reference that was taken once a second time in its destructor.
    PlatformStoreProvider(const PlatformStoreProvider&) = delete;
    PlatformStoreProvider& operator=(const PlatformStoreProvider&) = delete;

    virtual void UseStore(const char* storeName) {}
    // Null means that no store is in use, which is what IsActive tests.
    virtual PlatformStore* GetActiveStore() const { return nullptr; }
    virtual const char* GetTargetedStoreName() const { return nullptr; }

    bool IsStoreAvailable(const char* storeName) const;
    bool IsActive() const { return GetActiveStore() != nullptr; }
    const std::vector<std::string>& GetAvailableStores() const { return fAvailableStores; }

protected:
    WeakLuaStateRef fHandle;
    // Starts empty and is filled by derived classes. Until then IsStoreAvailable answers false for
    // every name.
    std::vector<std::string> fAvailableStores;
};

} // namespace Qel
