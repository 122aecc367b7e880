/*
 * Connects the engine's store interface to the local simulated store.
 * PosixStoreProvider::UseStore() creates the one PosixStore, whose constructor builds a
 * PosixStoreManager; almost every store call is then passed straight to that manager, which does
 * the work and sends events back through the store's notifiers. The event and transaction code
 * here only shapes what Lua receives.
 */
#include "store/Qel_PosixStore.hpp"

#include "Qel_LinuxLog.hpp"
#include "Qel_RefCounter.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "store/Qel_PosixStoreManager.hpp"

#include <lua.hpp>

namespace Qel
{

PosixRestoreFailedTransaction::PosixRestoreFailedTransaction(const std::string& message)
    : PosixStoreTransaction(PosixTransactionRecord())
{
    // The base starts from an empty record, so product and identifier stay empty and Lua sees them
    // as absent.
    fRecord.state = kStateFailed;
    fRecord.errorType = kErrorRestoreFailed;
    fRecord.errorString = message;
}

// Adds its fields to the table the base class leaves on top of the stack. Lua arrays start at 1,
// so fInvalid[0] goes to slot 1. "isError" is set only on failure and is otherwise nil, not false.
int PosixProductListEvent::Push(lua_State* L) const
{
    ProductListEvent::Push(L);
    lua_createtable(L, static_cast<int>(fInvalid.size()), 0);
    for (size_t i = 0; i < fInvalid.size(); ++i)
    {
        lua_pushstring(L, fInvalid[i].c_str());
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    lua_setfield(L, -2, "invalidProducts");
    if (fIsError)
    {
        lua_pushboolean(L, 1);
        lua_setfield(L, -2, "isError");
    }
    return 1;
}

PosixStore::PosixStore(const WeakLuaStateRef& handle, const LinuxPlatform& platform)
    : PlatformStore(handle)
{
    // The Lua state may already be gone; the manager takes null and then loads no catalogue.
    lua_State* L = RefCounter::IsValid(handle.fCounter) ? handle.fL : nullptr;
    fManager.reset(new PosixStoreManager(*this, L, platform.StoreProductsPath(),
                                         platform.PathForApplicationSupportFile("store.sqlite3")));
    fManager->SetOverlay(&platform.GetOverlay());
}

// Defined here because the header only declares PosixStoreManager, and unique_ptr needs the
// complete type to delete it.
PosixStore::~PosixStore() = default;

void PosixStore::StartObservingTransactions()
{
    fManager->StartObserving();
}

void PosixStore::StopObservingTransactions()
{
    fManager->StopObserving();
}

void PosixStore::LoadProducts(lua_State* L, int index)
{
    fManager->LoadProducts(L, index);
}

void PosixStore::Purchase(lua_State* L, int index)
{
    fManager->Purchase(L, index);
}

bool PosixStore::CanMakePurchases() const
{
    return fManager->CanMakePurchases();
}

void PosixStore::FinishTransaction(PlatformStoreTransaction* transaction)
{
    // A null transaction, one of another class, or one without a stored row yields no record, and
    // there is nothing to finish.
    const auto* ours = dynamic_cast<const PosixStoreTransaction*>(transaction);
    if (const PosixTransactionRecord* record = ours ? ours->NativeTransaction() : nullptr)
    {
        fManager->Finish(*record);
    }
}

void PosixStore::RestoreCompletedTransactions()
{
    fManager->Restore();
}

PosixStoreProvider::PosixStoreProvider(const WeakLuaStateRef& handle, const LinuxPlatform& platform)
    : PlatformStoreProvider(handle), fPlatform(platform)
{
    fAvailableStores.push_back("apple");
}

PosixStoreProvider::~PosixStoreProvider() = default;

void PosixStoreProvider::UseStore(const char* storeName)
{
    // The first store made stays for the provider's life. A call that is refused below leaves
    // fStore null, so a later one can still succeed.
    if (fStore)
    {
        return;
    }
    const char* name = storeName && *storeName ? storeName : "apple";
    lua_State* L = RefCounter::IsValid(fHandle.fCounter) ? fHandle.fL : nullptr;
    if (!IsStoreAvailable(name) || !L || !LuaContext::GetRuntime(L))
    {
        return;
    }
    QEL_LINUX_LOG("store: local simulated store, no payment is taken");
    fStore.reset(new PosixStore(fHandle, fPlatform));
}

} // namespace Qel
