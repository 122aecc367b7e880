/*
 * Runs the simulated store: it reads a JSON catalogue through Lua, queues payments until they are
 * answered, and records approved ones in an SQLite file. Purchase() puts a payment in fWaiting; a
 * sheet button, a script line or auto-approval calls AnswerPayment(), which takes it out, writes a
 * row with Store() if approved, and hands the result to Deliver(). Deliver() sends events only
 * while the game observes transactions; until then stored results wait in the file and the others
 * in fUnobserved, and StartObserving() sends both. A row is offered again in each run until
 * Finish() marks it.
 */
#include "store/Qel_PosixStoreManager.hpp"

#include "Qel_FileUtils.hpp"
#include "widgets/Qel_OverlaySheet.hpp"

#include "KorvelLua.h"
#include "Qel_Base64.hpp"
#include "Qel_JsonWriter.hpp"
#include "Qel_LinuxLog.hpp"
#include "Qel_LuaNumber.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "system/Qel_SqliteFile.hpp"

#include <lua.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace Qel
{

namespace
{

// Given to SqliteFile::Open() as the format of the receipts file; OpenReceipts() handles the
// answer that a file is newer than this.
const int kReceiptsFormat = 1;
const char kUnknownFailure[] = "The purchase could not be completed.";
const char kRestoreFailure[] = "The purchases could not be restored.";

// UTC, so stored dates don't depend on the machine's time zone. gmtime_r fills a local struct
// instead of a shared one. The text takes 25 characters for a four-digit year, well within the 40.
std::string Now()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc = {};
    gmtime_r(&now, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return text;
}

// The encoder's buffer belongs to the caller and is released with free(). A null result becomes an
// empty text.
std::string Base64(const std::string& bytes)
{
    size_t length = 0;
    char* text = Qel_NewBase64Encode(bytes.data(), bytes.size(), false, &length);
    std::string result = text ? std::string(text, length) : std::string();
    std::free(text);
    return result;
}

// The text of a string or number value, else empty.
bool ReadIdentifier(lua_State* L, int index, std::string& out)
{
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
    {
        return false;
    }
    size_t length = 0;
    lua_pushvalue(L, index); // lua_tolstring converts numbers in place
    const char* text = lua_tolstring(L, -1, &length);
    out.assign(text, length);
    lua_pop(L, 1);
    return true;
}

// A missing field, or one that is neither string nor number, gives the fallback. The value read is
// a copy on the stack, so turning a number into text doesn't alter the table, and the pop leaves
// the stack as it was.
std::string FieldText(lua_State* L, int table, const char* key, const char* fallback)
{
    lua_getfield(L, table, key);
    std::string value = fallback;
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER)
    {
        value = lua_tostring(L, -1);
    }
    lua_pop(L, 1);
    return value;
}

// Only a real boolean counts: a 0, 1 or "true" in the catalogue gives the fallback.
bool FieldBool(lua_State* L, int table, const char* key, bool fallback)
{
    lua_getfield(L, table, key);
    const bool value = lua_isboolean(L, -1) ? lua_toboolean(L, -1) != 0 : fallback;
    lua_pop(L, 1);
    return value;
}

bool Exec(sqlite3* db, const char* sql)
{
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK)
    {
        // SQLite may fail without setting a message, and then the connection's last error is used.
        // Freeing a null message is harmless.
        QEL_LINUX_LOG("ERROR: store: %s", message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        return false;
    }
    return true;
}

// NULL reads as empty, the reverse of Store(), which writes an empty text as NULL. The text is
// copied at once, because SQLite's pointer is good only until the next step or finalize.
std::string ColumnText(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

} // namespace

PosixStoreManager::PosixStoreManager(PosixStore& owner, lua_State* L,
                                     const std::string& cataloguePath,
                                     const std::string& receiptsPath)
    : fOwner(owner), fCataloguePath(cataloguePath), fReceiptsPath(receiptsPath)
{
    // The Lua state is used for this one call and not kept. Receipts are opened even when the
    // catalogue is missing or broken, so earlier purchases can still be delivered.
    LoadCatalogue(L, cataloguePath);
    OpenReceipts();
}

PosixStoreManager::~PosixStoreManager()
{
    // The sheet's press callback holds `this`, so the sheet is taken down before the manager goes.
    if (fSheet)
    {
        fSheet->Hide();
    }
    // Waiting payments exist only in memory. Nothing was recorded for them, so dropping them
    // leaves no row behind.
    for (const Payment& payment : fWaiting)
    {
        QEL_LINUX_LOG("store: the payment for \"%s\" was never answered and is dropped",
                      payment.product.c_str());
    }
    if (fDb)
    {
        // Closing works only once no statement is open on the connection, which is why each method
        // finalizes its own before it returns.
        sqlite3_close(fDb);
    }
}

// ---------------------------------------------------------------- catalogue

void PosixStoreManager::LoadCatalogue(lua_State* L, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // No file or no Lua state: the catalogue stays empty but isn't marked broken, so a product
    // request reports its identifiers as invalid and not as an error.
    if (!in || !L)
    {
        return;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    // Set before parsing, so a file that proves unreadable below still counts as present.
    fHasCatalogue = true;

    // Remembered so that every way out below can drop whatever is on the stack with one
    // lua_settop() and leave the caller's stack unchanged.
    const int top = lua_gettop(L);
    lua_getglobal(L, "require");
    lua_pushliteral(L, "json");
    // Protected calls here and below: a missing module or a decoder that raises ends in a log line
    // and a broken catalogue, not in an error thrown through the engine.
    if (lua_pcall(L, 1, 1, 0) != 0 || !lua_istable(L, -1))
    {
        QEL_LINUX_LOG("ERROR: store: cannot read %s: no json module",
                      Qel_FileBaseName(path).c_str());
        fCatalogueBroken = true;
        lua_settop(L, top);
        return;
    }
    lua_getfield(L, -1, "decode");
    lua_pushlstring(L, text.data(), text.size());
    // Three results are asked for: the value, a byte position and a message, at -3, -2 and -1. If
    // decode raises, only its message is pushed and -2 is the json module, which is no number, so
    // the log shows byte 0. The failure test comes first so that -3 isn't read in that case.
    if (lua_pcall(L, 1, 3, 0) != 0 || !lua_istable(L, -3))
    {
        const char* message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "not a JSON object";
        QEL_LINUX_LOG("ERROR: store: %s is not a valid catalogue (at byte %d): %s",
                      Qel_FileBaseName(path).c_str(),
                      lua_isnumber(L, -2) ? int(Qel::LuaNumber::ToInt64(lua_tonumber(L, -2))) : 0,
                      message);
        fCatalogueBroken = true;
        lua_settop(L, top);
        return;
    }
    // Drops the position and the message, leaving the decoded table on top.
    lua_pop(L, 2);
    const int catalogue = lua_gettop(L);
    // By default payments wait for an answer and purchases are allowed.
    fAutoApprove = FieldBool(L, catalogue, "autoApprove", false);
    fCanMakePurchases = FieldBool(L, catalogue, "canMakePurchases", true);
    lua_getfield(L, catalogue, "products");
    const int products = lua_gettop(L);
    // Without a "products" table the count is 0 and the catalogue is valid but empty.
    const int count = lua_istable(L, products) ? int(lua_objlen(L, products)) : 0;
    for (int i = 1; i <= count; ++i)
    {
        lua_rawgeti(L, products, i);
        const int entry = lua_gettop(L);
        // Only a table is a product: a number, a string or null in the list
        // is skipped with a warning (indexing it would raise in store.init).
        if (!lua_istable(L, entry))
        {
            QEL_LINUX_LOG("WARNING: store: product %d of %s is not an object; it is skipped", i,
                          Qel_FileBaseName(path).c_str());
            lua_settop(L, products);
            continue;
        }
        lua_getfield(L, entry, "productIdentifier");
        if (lua_type(L, -1) != LUA_TSTRING)
        {
            QEL_LINUX_LOG("ERROR: store: product %d of %s has no productIdentifier", i,
                          Qel_FileBaseName(path).c_str());
            // One entry without a string identifier rejects the whole catalogue: the products read
            // so far are cleared, and FindProduct() finds nothing from then on. A number is
            // refused here too, although purchase lists accept one.
            fCatalogueBroken = true;
            lua_settop(L, top);
            fProducts.clear();
            return;
        }
        PosixProduct product;
        product.identifier = lua_tostring(L, -1);
        lua_pop(L, 1);
        // Only the exact text "nonConsumable" makes a product restorable; a missing or misspelt
        // type makes it consumable.
        product.consumable = FieldText(L, entry, "type", "consumable") != "nonConsumable";
        product.title = FieldText(L, entry, "title", "");
        product.description = FieldText(L, entry, "description", "");
        lua_getfield(L, entry, "price");
        product.price = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0;
        lua_pop(L, 1);
        product.priceLocale = FieldText(L, entry, "priceLocale", "en_US");
        product.priceCurrencyCode = FieldText(L, entry, "priceCurrencyCode", "USD");
        char price[64];
        // The fallback price text, used when the catalogue gives none: a price of 0.99 with no
        // currency code becomes "0.99 USD".
        std::snprintf(price, sizeof price, "%.2f %s", product.price,
                      product.priceCurrencyCode.c_str());
        product.localizedPrice = FieldText(L, entry, "localizedPrice", price);
        fProducts.push_back(product);
        // Back to the height of the products table, so the stack doesn't grow with the number of
        // entries.
        lua_settop(L, products);
    }
    lua_settop(L, top);
}

// Compares exactly and returns the first match, so the earlier of two entries with the same
// identifier wins. The pointer refers into fProducts and holds as long as that vector isn't
// changed.
const PosixProduct* PosixStoreManager::FindProduct(const std::string& identifier) const
{
    if (fCatalogueBroken)
    {
        return nullptr;
    }
    for (const PosixProduct& product : fProducts)
    {
        if (product.identifier == identifier)
        {
            return &product;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------- receipts

void PosixStoreManager::OpenReceipts()
{
    SqliteFile::Options options;
    options.fLabel = "receipts file";
    options.fFormat = kReceiptsFormat;
    options.fBusyTimeoutMs = 200;
    // Runs on the opened database. FULL makes SQLite sync the file at each commit, so a reported
    // purchase is less likely to be lost in a power cut. The table is created only if absent, and
    // its NOT NULL columns reject a row that lacks one of the basic facts.
    const auto setup = [](sqlite3* db)
    {
        return Exec(db, "PRAGMA synchronous=FULL") &&
               Exec(db, "CREATE TABLE IF NOT EXISTS transactions ("
                        " identifier TEXT PRIMARY KEY, productIdentifier TEXT NOT NULL,"
                        " quantity INTEGER NOT NULL, state INTEGER NOT NULL, date TEXT NOT NULL,"
                        " receipt TEXT NOT NULL, originalIdentifier TEXT, originalDate TEXT,"
                        " originalReceipt TEXT, consumable INTEGER NOT NULL,"
                        " finished INTEGER NOT NULL DEFAULT 0)");
    };
    std::string error;
    switch (SqliteFile::Open(fReceiptsPath, options, setup, fDb, error))
    {
    case SqliteFile::kOpened:
        break;
    case SqliteFile::kNewer:
        // Neither failure stops the store. Store(), Finish(), DeliverStored() and Restore() each
        // check fDb: without a database an approved payment fails with the unknown error and a
        // restore is reported as failed.
        QEL_LINUX_LOG("ERROR: store: %s was written by a newer Korvel; it is left as it is and no "
                      "purchase can be recorded",
                      fReceiptsPath.c_str());
        break;
    case SqliteFile::kFailed:
        QEL_LINUX_LOG("ERROR: store: cannot open %s: %s", fReceiptsPath.c_str(), error.c_str());
        break;
    }
}

// One more than the highest identifier in the file. The column is text, so it is cast to compare
// as a number; as text "9" would sort above "10". An empty table gives MAX = NULL and the first
// identifier 1000000001; with 1000000005 as the highest, the next is 1000000006. Finished rows
// stay in the table, so their numbers aren't used again.
std::string PosixStoreManager::NextIdentifier()
{
    sqlite3_stmt* statement = nullptr;
    long long next = 1000000001;
    if (sqlite3_prepare_v2(fDb, "SELECT MAX(CAST(identifier AS INTEGER)) FROM transactions", -1,
                           &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL)
    {
        next = std::max(next, sqlite3_column_int64(statement, 0) + 1);
    }
    sqlite3_finalize(statement);
    return std::to_string(next);
}

// Fills in the identifier, date and receipt, then inserts the row; the caller sets state, product
// and quantity first. On failure the three are emptied again, because an identifier is what tells
// Deliver() and Finish() that a row exists.
bool PosixStoreManager::Store(PosixTransactionRecord& record, bool consumable)
{
    if (!fDb)
    {
        return false;
    }
    // Identifier and date come before the receipt, since the receipt's JSON contains both.
    record.identifier = NextIdentifier();
    record.date = Now();
    JsonWriter receipt;
    receipt.BeginObject()
        .Key("productIdentifier")
        .String(record.productIdentifier)
        .Key("quantity")
        .Integer(record.quantity)
        .Key("transactionIdentifier")
        .String(record.identifier)
        .Key("purchaseDate")
        .String(record.date)
        .Key("environment")
        .String("simulated")
        .EndObject();
    record.receipt = Base64(receipt.Text());

    sqlite3_stmt* statement = nullptr;
    const char* sql =
        "INSERT INTO transactions (identifier, productIdentifier, quantity, state, date, receipt,"
        " originalIdentifier, originalDate, originalReceipt, consumable)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
    bool ok = sqlite3_prepare_v2(fDb, sql, -1, &statement, nullptr) == SQLITE_OK;
    // Captures the statement by value, so it must be defined after the prepare call that sets it.
    // Empty texts go in as NULL, which the `original...` columns allow and the others refuse.
    // SQLITE_TRANSIENT makes SQLite take its own copy.
    auto text = [statement](int i, const std::string& s)
    {
        return s.empty()
                   ? sqlite3_bind_null(statement, i)
                   : sqlite3_bind_text(statement, i, s.data(), int(s.size()), SQLITE_TRANSIENT);
    };
    // The chain stops at the first failure, so nothing is bound or run on a statement that wasn't
    // prepared. `finished` isn't in the insert and takes its default of 0, which makes the row due
    // for delivery until the game finishes it.
    ok = ok && text(1, record.identifier) == SQLITE_OK &&
         text(2, record.productIdentifier) == SQLITE_OK &&
         sqlite3_bind_int(statement, 3, record.quantity) == SQLITE_OK &&
         sqlite3_bind_int(statement, 4, record.state) == SQLITE_OK &&
         text(5, record.date) == SQLITE_OK && text(6, record.receipt) == SQLITE_OK &&
         text(7, record.originalIdentifier) == SQLITE_OK &&
         text(8, record.originalDate) == SQLITE_OK &&
         text(9, record.originalReceipt) == SQLITE_OK &&
         sqlite3_bind_int(statement, 10, consumable ? 1 : 0) == SQLITE_OK &&
         sqlite3_step(statement) == SQLITE_DONE;
    if (!ok)
    {
        // The message is read before the statement is finalized, while it still describes this
        // failure.
        QEL_LINUX_LOG("ERROR: store: cannot record the transaction of \"%s\": %s",
                      record.productIdentifier.c_str(), sqlite3_errmsg(fDb));
        record.identifier.clear();
        record.date.clear();
        record.receipt.clear();
    }
    sqlite3_finalize(statement);
    return ok;
}

// Marks the row and doesn't delete it: a finished non-consumable is still needed by Restore(), and
// its number by NextIdentifier(). An identifier that isn't in the table changes nothing and is not
// an error.
void PosixStoreManager::Finish(const PosixTransactionRecord& record)
{
    if (!fDb || record.identifier.empty())
    {
        return;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(fDb, "UPDATE transactions SET finished = 1 WHERE identifier = ?1", -1,
                           &statement, nullptr) == SQLITE_OK)
    {
        sqlite3_bind_text(statement, 1, record.identifier.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(statement) != SQLITE_DONE)
        {
            QEL_LINUX_LOG("ERROR: store: cannot finish transaction %s: %s",
                          record.identifier.c_str(), sqlite3_errmsg(fDb));
        }
    }
    sqlite3_finalize(statement);
}

// ---------------------------------------------------------------- delivery

void PosixStoreManager::Deliver(const PosixTransactionRecord& record, bool restoreFailed)
{
    PlatformNotifier& notifier = fOwner.GetTransactionNotifier();
    if (!fObserving || !notifier.HasListener())
    {
        // Stored transactions are found again in the receipts file.
        if (record.identifier.empty())
        {
            fUnobserved.push_back(record);
        }
        return;
    }
    if (!record.identifier.empty())
    {
        // Noted when the event is scheduled, not when the game has handled it. Stopping and
        // restarting in the same run therefore doesn't repeat it, while the next run starts with
        // an empty set and sends it again if it is still unfinished.
        fDeliveredThisRun.insert(record.identifier);
    }
    PlatformStoreTransaction* transaction =
        restoreFailed ? new PosixRestoreFailedTransaction(record.errorString)
                      : new PosixStoreTransaction(record);
    notifier.ScheduleDispatch(new StoreTransactionEvent(transaction));
}

// Sends the unfinished rows that this run hasn't sent yet, oldest first. With rows 1000000001
// (finished), 1000000002 (sent this run) and 1000000003, only the last goes out.
void PosixStoreManager::DeliverStored()
{
    if (!fDb)
    {
        return;
    }
    std::vector<PosixTransactionRecord> pending;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(fDb,
                           "SELECT identifier, productIdentifier, quantity, state, date, receipt,"
                           " originalIdentifier, originalDate, originalReceipt FROM transactions"
                           " WHERE finished = 0 ORDER BY rowid",
                           -1, &statement, nullptr) == SQLITE_OK)
    {
        while (sqlite3_step(statement) == SQLITE_ROW)
        {
            PosixTransactionRecord record;
            record.identifier = ColumnText(statement, 0);
            record.productIdentifier = ColumnText(statement, 1);
            record.quantity = sqlite3_column_int(statement, 2);
            record.state = sqlite3_column_int(statement, 3);
            record.date = ColumnText(statement, 4);
            record.receipt = ColumnText(statement, 5);
            record.originalIdentifier = ColumnText(statement, 6);
            record.originalDate = ColumnText(statement, 7);
            record.originalReceipt = ColumnText(statement, 8);
            // The filter is applied here because the set lives in memory and the query can't see
            // it.
            if (!fDeliveredThisRun.count(record.identifier))
            {
                pending.push_back(record);
            }
        }
    }
    sqlite3_finalize(statement);
    // Delivery starts once the statement is closed, so no read of the table is open while events
    // are scheduled.
    for (const PosixTransactionRecord& record : pending)
    {
        Deliver(record);
    }
}

void PosixStoreManager::StartObserving()
{
    // Set first, because Deliver() holds back everything while it is false.
    fObserving = true;
    DeliverStored();
    // The queue is swapped out before the loop: with no listener registered, Deliver() puts a
    // record back into fUnobserved, which must not happen to the container being walked.
    std::deque<PosixTransactionRecord> unobserved;
    unobserved.swap(fUnobserved);
    for (const PosixTransactionRecord& record : unobserved)
    {
        // The queue keeps only records, so the restore flag is worked out again from the error
        // type.
        Deliver(record, record.errorType == PlatformStoreTransaction::kErrorRestoreFailed);
    }
}

// Results arriving from now on are held back until StartObserving() is called again; payments can
// still be answered meanwhile.
void PosixStoreManager::StopObserving()
{
    fObserving = false;
}

// ---------------------------------------------------------------- requests

void PosixStoreManager::LoadProducts(lua_State* L, int index)
{
    PlatformNotifier& notifier = fOwner.GetProductListNotifier();
    // Each request answers the listener it was made with, once.
    const int listener = notifier.TakeListener();
    // Nobody would receive the answer, so the request ends before any lookup.
    if (listener == PlatformNotifier::kNoListener)
    {
        return;
    }
    std::vector<std::string> asked;
    const int count = lua_istable(L, index) ? int(lua_objlen(L, index)) : 0;
    for (int i = 1; i <= count; ++i)
    {
        lua_rawgeti(L, index, i);
        std::string identifier;
        // Values that are neither string nor number are skipped, and a repeated identifier is kept
        // once at its first place, so {"gem", "gem", 7} asks for "gem" and "7".
        if (ReadIdentifier(L, -1, identifier) &&
            std::find(asked.begin(), asked.end(), identifier) == asked.end())
        {
            asked.push_back(identifier);
        }
        lua_pop(L, 1);
    }
    std::vector<PosixProduct> known;
    std::vector<std::string> invalid;
    // With a broken catalogue both lists stay empty and the event carries the error flag; listing
    // every identifier as invalid would blame the game's products for an unreadable file.
    if (!fCatalogueBroken)
    {
        for (const std::string& identifier : asked)
        {
            if (const PosixProduct* product = FindProduct(identifier))
            {
                known.push_back(*product);
            }
            else
            {
                invalid.push_back(identifier);
            }
        }
    }
    notifier.ScheduleDispatch(new PosixProductListEvent(new PosixProductList(std::move(known)),
                                                        std::move(invalid), fCatalogueBroken),
                              listener);
}

// Accepts one string or a list whose entries are strings, numbers or tables with a
// "productIdentifier". Repeats are merged into a quantity: {"gem", "sword", "gem"} becomes two
// payments, gem with quantity 2 and then sword with 1.
void PosixStoreManager::Purchase(lua_State* L, int index)
{
    std::vector<std::string> order;
    std::map<std::string, int> counts;
    // `counts` is a map and sorts by name, so `order` keeps the sequence of the request. The first
    // sighting finds a count of 0 and adds the name; later ones only raise the count.
    auto add = [&](const std::string& identifier)
    {
        if (counts[identifier]++ == 0)
        {
            order.push_back(identifier);
        }
    };
    std::string identifier;
    if (lua_type(L, index) == LUA_TSTRING)
    {
        ReadIdentifier(L, index, identifier);
        add(identifier);
    }
    else if (lua_istable(L, index))
    {
        const int count = int(lua_objlen(L, index));
        for (int i = 1; i <= count; ++i)
        {
            lua_rawgeti(L, index, i);
            if (lua_istable(L, -1))
            {
                lua_getfield(L, -1, "productIdentifier");
                if (ReadIdentifier(L, -1, identifier))
                {
                    add(identifier);
                }
                lua_pop(L, 1);
            }
            else if (ReadIdentifier(L, -1, identifier))
            {
                add(identifier);
            }
            lua_pop(L, 1);
        }
    }
    // An empty list, or one with no usable entry, gives a Lua warning and no transaction event.
    if (order.empty())
    {
        KorvelLuaWarning(L, "store.purchase() was given no product identifier");
        return;
    }
    for (const std::string& product : order)
    {
        PosixTransactionRecord failed;
        failed.productIdentifier = product;
        failed.quantity = counts[product];
        failed.state = PlatformStoreTransaction::kStateFailed;
        // Checked before the lookup, so with purchases disallowed an unknown product also reports
        // "not allowed". Each product gets its own result: one bad identifier doesn't stop the
        // rest of the order.
        if (!fCanMakePurchases)
        {
            failed.errorType = PlatformStoreTransaction::kErrorPaymentNotAllowed;
            failed.errorString = "Purchases are not allowed.";
            Deliver(failed);
        }
        else if (!FindProduct(product))
        {
            failed.errorType = PlatformStoreTransaction::kErrorInvalidPayment;
            failed.errorString = "The product is not in the catalogue.";
            Deliver(failed);
        }
        else
        {
            fWaiting.push_back(Payment{product, counts[product]});
            if (fAutoApprove)
            {
                // The payment goes through the queue even here, so auto-approval takes the same
                // path as a button press. It is removed again at once, and the player sees no
                // sheet.
                AnswerPayment(kApprove, product, "");
            }
        }
    }
    // Called once after the loop, so an order of several products shows the sheet of the first one
    // waiting, and the others follow as each is answered.
    UpdateSheet();
}

// Only stores the pointer. Until it is set, payments wait without a sheet and can still be
// answered by the script.
void PosixStoreManager::SetOverlay(OverlayLayer* overlay)
{
    fOverlay = overlay;
}

// Makes the screen match the front of fWaiting: no payment or no overlay means no sheet, and
// otherwise the sheet belongs to the oldest payment. It is called after each change to the queue.
void PosixStoreManager::UpdateSheet()
{
    if (fWaiting.empty() || !fOverlay)
    {
        if (fSheet)
        {
            fSheet->Hide();
            fSheet.reset();
        }
        fSheetProduct.clear();
        return;
    }
    const Payment& payment = fWaiting.front();
    // The right product is already shown, so the sheet stays. Answering a payment further back in
    // the queue thus doesn't disturb what the player is looking at.
    if (fSheet && fSheetProduct == payment.product)
    {
        return;
    }
    if (fSheet)
    {
        fSheet->Hide();
    }
    const PosixProduct* product = FindProduct(payment.product);
    std::string title = product && !product->title.empty() ? product->title : payment.product;
    if (payment.quantity > 1)
    {
        // The bytes are the UTF-8 multiplication sign, so two of "Gem" read "Gem × 2". The price
        // below is for one item, hence "each".
        title += " \xC3\x97 " + std::to_string(payment.quantity);
    }
    std::string message = product ? product->description : std::string();
    if (product)
    {
        message += (message.empty() ? "" : "\n") + product->localizedPrice +
                   (payment.quantity > 1 ? " each" : "");
    }
    message += "\nSimulated store: no payment is taken.";
    fSheet = std::make_shared<OverlaySheet>(*fOverlay, OverlaySheet::kActionSheet);
    fSheet->SetTitle(title);
    fSheet->SetMessage(message);
    fSheet->AddButton("Buy");
    fSheet->AddButton("Cancel", true);
    // A copy, because `payment` refers into fWaiting and its entry may be gone by the time a
    // button is pressed.
    const std::string shown = payment.product;
    // The answer replaces or removes this sheet inside its own touch, which
    // uses nothing of the sheet after the call.
    fSheet->SetOnPress([this, shown](int index)
                       { AnswerPayment(index == 0 ? kApprove : kCancel, shown, ""); });
    fSheetProduct = payment.product;
    fSheet->Show();
}

// Answers the oldest waiting payment for the product and returns false if there is none, which the
// input script reports back. Approval can still end as a failed transaction when the row can't be
// written.
bool PosixStoreManager::AnswerPayment(Answer answer, const std::string& product,
                                      const std::string& message)
{
    auto it = fWaiting.begin();
    while (it != fWaiting.end() && it->product != product)
    {
        ++it;
    }
    if (it == fWaiting.end())
    {
        return false;
    }
    // Copied before the erase, and used from here on instead of `product`: that may refer to the
    // text held by the sheet's callback, and UpdateSheet() can destroy the sheet.
    const Payment payment = *it;
    fWaiting.erase(it);
    UpdateSheet();
    PosixTransactionRecord record;
    record.productIdentifier = payment.product;
    record.quantity = payment.quantity;
    if (answer == kApprove)
    {
        const PosixProduct* bought = FindProduct(payment.product);
        record.state = PlatformStoreTransaction::kStatePurchased;
        // The state is set before Store(), which writes it into the row. If writing fails, the
        // result becomes a failure, so the game doesn't hand out goods for a purchase that has no
        // record.
        if (!Store(record, !bought || bought->consumable))
        {
            record.state = PlatformStoreTransaction::kStateFailed;
            record.errorType = PlatformStoreTransaction::kErrorUnknown;
            record.errorString = kUnknownFailure;
        }
    }
    else if (answer == kCancel)
    {
        record.state = PlatformStoreTransaction::kStateCancelled;
        record.errorType = PlatformStoreTransaction::kErrorCancelled;
        // A message from the script replaces the standard text; the sheet passes an empty one and
        // gets the standard.
        record.errorString = message.empty() ? "The payment was cancelled." : message;
    }
    else
    {
        record.state = PlatformStoreTransaction::kStateFailed;
        record.errorType = PlatformStoreTransaction::kErrorUnknown;
        record.errorString = message.empty() ? kUnknownFailure : message;
    }
    Deliver(record);
    return true;
}

// Arms a single failure: Restore() clears the flag when it uses it. Arming twice before a restore
// still fails only one, with the later message.
void PosixStoreManager::FailNextRestore(const std::string& message)
{
    fFailNextRestore = true;
    fRestoreMessage = message.empty() ? kRestoreFailure : message;
}

void PosixStoreManager::Restore()
{
    // An unavailable receipts file fails every restore with the standard text, while an armed
    // failure brings its own. The message is chosen before the flag is cleared.
    if (fFailNextRestore || !fDb)
    {
        PosixTransactionRecord failed;
        failed.state = PlatformStoreTransaction::kStateFailed;
        failed.errorType = PlatformStoreTransaction::kErrorRestoreFailed;
        failed.errorString = fFailNextRestore ? fRestoreMessage : kRestoreFailure;
        fFailNextRestore = false;
        Deliver(failed, true);
        return;
    }
    // The first purchase of every non-consumable ever bought in this home.
    std::vector<PosixTransactionRecord> originals;
    sqlite3_stmt* statement = nullptr;
    // The inner query picks the lowest rowid of each product, so a product bought twice is
    // restored once, from its first purchase. Consumables are left out.
    if (sqlite3_prepare_v2(fDb,
                           "SELECT identifier, productIdentifier, quantity, date, receipt"
                           " FROM transactions t WHERE state = 2 AND consumable = 0 AND rowid ="
                           " (SELECT MIN(rowid) FROM transactions u WHERE state = 2"
                           "  AND u.productIdentifier = t.productIdentifier) ORDER BY rowid",
                           -1, &statement, nullptr) == SQLITE_OK)
    {
        while (sqlite3_step(statement) == SQLITE_ROW)
        {
            PosixTransactionRecord original;
            original.identifier = ColumnText(statement, 0);
            original.productIdentifier = ColumnText(statement, 1);
            original.quantity = sqlite3_column_int(statement, 2);
            original.date = ColumnText(statement, 3);
            original.receipt = ColumnText(statement, 4);
            originals.push_back(original);
        }
    }
    // The rows are collected and the statement closed before Store() inserts into the same table;
    // otherwise the running query might meet the new rows.
    sqlite3_finalize(statement);
    for (const PosixTransactionRecord& original : originals)
    {
        // A restore is a new transaction with its own identifier that points back to the first
        // purchase. If 1000000001 is the purchase and 1000000004 the highest number, the restored
        // one is 1000000005 with original identifier 1000000001. It too stays unfinished until the
        // game finishes it.
        PosixTransactionRecord restored;
        restored.state = PlatformStoreTransaction::kStateRestored;
        restored.productIdentifier = original.productIdentifier;
        restored.quantity = original.quantity;
        restored.originalIdentifier = original.identifier;
        restored.originalDate = original.date;
        restored.originalReceipt = original.receipt;
        // A restored row that can't be written is skipped, with the log line from Store(), and the
        // remaining ones are still tried.
        if (Store(restored, false))
        {
            Deliver(restored);
        }
    }
}

// ---------------------------------------------------------------- input script

namespace StoreScript
{

// Carries out one store line of the input script. False means the line had no effect: there is no
// store yet, the line is empty, or no payment for that product is waiting.
bool Apply(const std::vector<std::string>& words, const LinuxPlatform& platform)
{
    PosixStore* store = platform.GetPosixStore();
    if (!store || words.empty())
    {
        return false;
    }
    const std::string& verb = words[0];
    // "restore-fails" names no product, so its message starts at the second word; the other verbs
    // have the product there and the message after it. "cancel gem too dear" cancels "gem" with
    // the message "too dear".
    const size_t firstMessageWord = verb == "restore-fails" ? 1 : 2;
    std::string message;
    for (size_t i = firstMessageWord; i < words.size(); ++i)
    {
        message += (message.empty() ? "" : " ") + words[i];
    }
    PosixStoreManager& manager = store->GetManager();
    if (verb == "restore-fails")
    {
        manager.FailNextRestore(message);
        return true;
    }
    // A verb other than "approve" and "cancel" is taken as a failure of the payment.
    const PosixStoreManager::Answer answer = verb == "approve"  ? PosixStoreManager::kApprove
                                             : verb == "cancel" ? PosixStoreManager::kCancel
                                                                : PosixStoreManager::kFail;
    return manager.AnswerPayment(answer, words[1], message);
}

} // namespace StoreScript

} // namespace Qel
