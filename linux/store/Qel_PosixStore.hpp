/*
 * Declares the simulated store's data, its transaction and product-list types, and the store and
 * provider that the engine talks to. A PosixTransactionRecord carries a purchase from the manager
 * into a PosixStoreTransaction, which Lua code reads through getters; when the transaction is
 * finished, NativeTransaction() leads back to the record and its identifier finds the stored row.
 * Products travel the same way, copied into a PosixProductList inside a PosixProductListEvent. The
 * identifier is the key to it all: an empty one means that nothing was stored.
 */
#pragma once

#include "Qel_PlatformStore.hpp"

#include <memory>
#include <string>
#include <vector>

namespace Qel
{

class LinuxPlatform;
class PosixStoreManager;

// What one transaction holds; empty texts are absent (nil in Lua).
struct PosixTransactionRecord
{
    int state = PlatformStoreTransaction::kStateUndefined;
    int errorType = PlatformStoreTransaction::kErrorNone;
    int quantity = 1;
    std::string errorString;
    std::string productIdentifier;
    std::string receipt;
    std::string identifier;
    std::string date;
    std::string originalReceipt;
    std::string originalIdentifier;
    std::string originalDate;
};

// Owns its record, so the texts the getters return stay valid only as long as the transaction
// lives.
class PosixStoreTransaction : public PlatformStoreTransaction
{
public:
    explicit PosixStoreTransaction(PosixTransactionRecord record) : fRecord(std::move(record)) {}

    int GetState() const override { return fRecord.state; }
    int GetErrorType() const override { return fRecord.errorType; }
    const char* GetErrorString() const override { return Text(fRecord.errorString); }
    const char* GetProductIdentifier() const override { return Text(fRecord.productIdentifier); }
    const char* GetReceipt() const override { return Text(fRecord.receipt); }
    // The simulated store signs nothing, so there is no signature in any state.
    const char* GetSignature() const override { return nullptr; }
    const char* GetIdentifier() const override { return Text(fRecord.identifier); }
    const char* GetDate() const override { return Text(fRecord.date); }
    const char* GetOriginalReceipt() const override { return Text(fRecord.originalReceipt); }
    const char* GetOriginalIdentifier() const override { return Text(fRecord.originalIdentifier); }
    const char* GetOriginalDate() const override { return Text(fRecord.originalDate); }
    int GetQuantity() const override { return fRecord.quantity; }

    // The stored transaction this stands for, or null (failed, cancelled).
    virtual const PosixTransactionRecord* NativeTransaction() const
    {
        // Points into this object, so it must not be kept past the transaction's life. The manager
        // uses it to mark the row finished.
        return fRecord.identifier.empty() ? nullptr : &fRecord;
    }

protected:
    // Turns an empty text into null, which is how a record's absent field is told apart from a
    // real one.
    static const char* Text(const std::string& s) { return s.empty() ? nullptr : s.c_str(); }
    PosixTransactionRecord fRecord;
};

// A restore that failed: state "failed", error "restoreFailed", no product.
class PosixRestoreFailedTransaction final : public PosixStoreTransaction
{
public:
    explicit PosixRestoreFailedTransaction(const std::string& message);
    // Null whatever the record holds: a failed restore has no row that could be finished.
    const PosixTransactionRecord* NativeTransaction() const override { return nullptr; }
};

// One catalogue entry. `localizedPrice` is the text shown to the player, while `price` is the bare
// number. `consumable` decides whether a purchase can be restored later: only non-consumable ones
// are.
struct PosixProduct
{
    std::string identifier;
    std::string title;
    std::string description;
    double price = 0;
    std::string localizedPrice;
    std::string priceLocale;
    std::string priceCurrencyCode;
    bool consumable = true;
};

// Takes the products over and does not change them afterwards, so the returned texts live as long
// as the list. Indexes run from 0 to Count() - 1 and are not checked. Unlike a transaction's
// texts, an empty title or description comes back as "" and not as null.
class PosixProductList final : public PlatformProductList
{
public:
    explicit PosixProductList(std::vector<PosixProduct> products) : fProducts(std::move(products))
    {
    }
    int Count() const override { return static_cast<int>(fProducts.size()); }
    const char* Title(int i) const override { return fProducts[i].title.c_str(); }
    const char* Description(int i) const override { return fProducts[i].description.c_str(); }
    const char* ProductIdentifier(int i) const override { return fProducts[i].identifier.c_str(); }
    double Price(int i) const override { return fProducts[i].price; }
    const char* LocalizedPrice(int i) const override { return fProducts[i].localizedPrice.c_str(); }
    const char* PriceLocale(int i) const override { return fProducts[i].priceLocale.c_str(); }
    const char* PriceCurrencyCode(int i) const override
    {
        return fProducts[i].priceCurrencyCode.c_str();
    }

private:
    std::vector<PosixProduct> fProducts;
};

// "productList" with "invalidProducts", and "isError" for a failed request.
class PosixProductListEvent final : public ProductListEvent
{
public:
    // `invalid` holds the requested identifiers the catalogue doesn't have. With `isError` the
    // manager leaves both lists empty, since no identifier could be looked up.
    PosixProductListEvent(PosixProductList* list, std::vector<std::string> invalid, bool isError)
        : ProductListEvent(list), fInvalid(std::move(invalid)), fIsError(isError)
    {
    }
    int Push(lua_State* L) const override;

private:
    std::vector<std::string> fInvalid;
    bool fIsError;
};

// The local simulated store: a catalogue, approvals by the player or the
// test, receipts in SQLite. No payment is ever taken.
class PosixStore final : public PlatformStore
{
public:
    PosixStore(const WeakLuaStateRef& handle, const LinuxPlatform& platform);
    ~PosixStore() override;

    void StartObservingTransactions() override;
    void StopObservingTransactions() override;
    void LoadProducts(lua_State* L, int index) override;
    void Purchase(lua_State* L, int index) override;
    bool CanMakePurchases() const override;
    bool CanLoadProducts() const override { return true; }
    void FinishTransaction(PlatformStoreTransaction* transaction) override;
    void RestoreCompletedTransactions() override;

    PosixStoreManager& GetManager() { return *fManager; }

private:
    // Created in the constructor and kept until destruction, so GetManager() has an object to
    // return for the store's whole life.
    std::unique_ptr<PosixStoreManager> fManager;
};

// One store, "apple", made by the first init that may.
class PosixStoreProvider final : public PlatformStoreProvider
{
public:
    PosixStoreProvider(const WeakLuaStateRef& handle, const LinuxPlatform& platform);
    ~PosixStoreProvider() override;

    void UseStore(const char* storeName) override;
    PlatformStore* GetActiveStore() const override { return fStore.get(); }
    const char* GetTargetedStoreName() const override { return "apple"; }
    PosixStore* GetPosixStore() const { return fStore.get(); }

private:
    // Held by reference and used when UseStore() makes the store, so the platform must outlive the
    // provider.
    const LinuxPlatform& fPlatform;
    // Null until UseStore() succeeds; GetActiveStore() and GetPosixStore() return null until then.
    std::unique_ptr<PosixStore> fStore;
};

} // namespace Qel
