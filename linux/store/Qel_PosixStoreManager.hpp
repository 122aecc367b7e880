#pragma once

#include "store/Qel_PosixStore.hpp"

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

struct lua_State;
struct sqlite3;

namespace Qel
{

class OverlayLayer;
class OverlaySheet;

// The payment queue of the simulated store. Payments wait until the player
// (Buy or Cancel on the sheet the overlay shows for the oldest waiting
// payment), the test (`store` lines of the input script, or touches on the
// sheet) or the catalogue's "autoApprove" answers them. Purchased and restored
// transactions are committed to the receipts file before their event is
// queued, and stay there until the game finishes them, so a purchase
// approved just before a crash is delivered again on the next start.
class PosixStoreManager
{
public:
    enum Answer
    {
        kApprove,
        kCancel,
        kFail,
    };

    PosixStoreManager(PosixStore& owner, lua_State* L, const std::string& cataloguePath,
                      const std::string& receiptsPath);
    ~PosixStoreManager();

    PosixStoreManager(const PosixStoreManager&) = delete;
    PosixStoreManager& operator=(const PosixStoreManager&) = delete;

    void StartObserving();
    void StopObserving();
    bool CanMakePurchases() const { return fCanMakePurchases; }
    void LoadProducts(lua_State* L, int index);
    void Purchase(lua_State* L, int index);
    void Finish(const PosixTransactionRecord& record);
    void Restore();

    // Answers the oldest waiting payment of `product`; false when none waits.
    bool AnswerPayment(Answer answer, const std::string& product, const std::string& message);
    // The next restore fails with `message` (ours when empty).
    void FailNextRestore(const std::string& message);
    // Where the Buy/Cancel sheet is drawn (null: no sheet).
    void SetOverlay(OverlayLayer* overlay);

private:
    struct Payment
    {
        std::string product;
        int quantity;
    };

    void LoadCatalogue(lua_State* L, const std::string& path);
    const PosixProduct* FindProduct(const std::string& identifier) const;
    void OpenReceipts();
    bool Store(PosixTransactionRecord& record, bool consumable);
    void Deliver(const PosixTransactionRecord& record, bool restoreFailed = false);
    void DeliverStored();
    std::string NextIdentifier();
    // Shows the sheet of the oldest waiting payment, or hides it.
    void UpdateSheet();

    PosixStore& fOwner;
    std::string fCataloguePath;
    std::string fReceiptsPath;
    std::vector<PosixProduct> fProducts;
    bool fHasCatalogue = false;
    bool fCatalogueBroken = false;
    bool fAutoApprove = false;
    bool fCanMakePurchases = true;
    sqlite3* fDb = nullptr;
    std::deque<Payment> fWaiting;
    // Failed and cancelled transactions nobody observed yet.
    std::deque<PosixTransactionRecord> fUnobserved;
    std::set<std::string> fDeliveredThisRun;
    bool fObserving = false;
    bool fFailNextRestore = false;
    std::string fRestoreMessage;
    OverlayLayer* fOverlay = nullptr;
    std::shared_ptr<OverlaySheet> fSheet;
    std::string fSheetProduct; // the payment the sheet shows
};

// The input script's store lines:
//   FRAME store approve PRODUCT | cancel PRODUCT | fail PRODUCT [MESSAGE] |
//         restore-fails [MESSAGE]
namespace StoreScript
{
// Acts on the store of the platform; false when there was nothing to act on.
bool Apply(const std::vector<std::string>& words, const LinuxPlatform& platform);
} // namespace StoreScript

} // namespace Qel
