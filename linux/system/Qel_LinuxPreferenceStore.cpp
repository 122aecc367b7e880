/*
 * Keeps typed key and value preferences in an SQLite database. Get, Set and Delete go through
 * Open, which connects on first use, then CategoryTable, which turns a category name into the
 * number of that category's own table. Their row statements run through Statement, which borrows
 * prepared statements from the store's cache, so the cache has to be emptied before the connection
 * closes. BindValue and ReadValue are a pair: the type tag stored beside a value decides how its
 * cell is checked and rebuilt. Set and Delete wrap their writes in a transaction and roll back on
 * failure.
 */
#include "system/Qel_LinuxPreferenceStore.hpp"

#include "Qel_OperationResult.hpp"
#include "Qel_PreferenceCollection.hpp"
#include "Qel_PreferenceLookupResult.hpp"

#include "system/Qel_SqliteFile.hpp"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Qel
{

namespace
{

// Borrows a statement from the store's cache for one use; on leaving scope
// it is reset and its bindings cleared, ready for the next caller.
class Statement
{
public:
    // Find yields null when the SQL does not compile, so IsValid has to be asked before Get is
    // used. Two live borrowers of the same SQL text would share one statement, and the first to
    // leave would reset it under the other.
    Statement(LinuxPreferenceStore::StatementCache& cache, sqlite3* db, const std::string& sql)
        : fStatement(cache.Find(db, sql))
    {
    }
    ~Statement()
    {
        if (fStatement)
        {
            // A SELECT that stopped on a row keeps its read transaction open until this reset.
            // Clearing the bindings then drops pointers bound with SQLITE_STATIC, which may not
            // outlive the caller.
            sqlite3_reset(fStatement);
            sqlite3_clear_bindings(fStatement);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* Get() const { return fStatement; }
    bool IsValid() const { return fStatement != nullptr; }

private:
    sqlite3_stmt* fStatement;
};

// Table names come from the category's row number only, never from its text.
std::string TableName(long long table)
{
    // SQL parameters can stand for values but not for table names, so the name is joined into the
    // text: category 3 lives in "preferences_3".
    return "preferences_" + std::to_string(table);
}

// Ends the message with exactly one added period at most: "database is locked" gains one, while a
// reason that already ends in a period stays as it is.
std::string AccessFailure(const std::string& reason)
{
    const bool period = !reason.empty() && reason.back() == '.';
    return "Failed to access the preference store: " + reason + (period ? "" : ".");
}

bool Execute(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Binds the value in the storage class that ReadValue expects for the same tag. False makes Set
// roll back the whole call, so one value that cannot be stored keeps its neighbours out too.
bool BindValue(sqlite3_stmt* statement, int column, const PreferenceValue& value)
{
    switch (value.GetType())
    {
    case PreferenceValue::kTypeBoolean:
        return sqlite3_bind_int(statement, column, value.ToBoolean().GetValue() ? 1 : 0) ==
               SQLITE_OK;
    case PreferenceValue::kTypeSignedInt8:
    case PreferenceValue::kTypeSignedInt16:
    case PreferenceValue::kTypeSignedInt32:
    case PreferenceValue::kTypeSignedInt64:
    case PreferenceValue::kTypeUnsignedInt8:
    case PreferenceValue::kTypeUnsignedInt16:
    case PreferenceValue::kTypeUnsignedInt32:
        return sqlite3_bind_int64(statement, column, value.ToInt64().GetValue()) == SQLITE_OK;
    case PreferenceValue::kTypeUnsignedInt64:
        // SQLite integers are signed 64-bit, so the upper half of the unsigned range is stored as
        // negative numbers: 18446744073709551615 becomes -1, and ReadValue casts it back.
        return sqlite3_bind_int64(statement, column,
                                  static_cast<sqlite3_int64>(value.ToUInt64().GetValue())) ==
               SQLITE_OK;
    case PreferenceValue::kTypeFloatSingle:
    case PreferenceValue::kTypeFloatDouble:
    {
        // SQLite keeps NaN as NULL, which would never read back: refused.
        const double d = value.ToDouble().GetValue();
        // Infinities fail this test as well as NaN.
        return std::isfinite(d) && sqlite3_bind_double(statement, column, d) == SQLITE_OK;
    }
    case PreferenceValue::kTypeString:
    {
        SharedPtr<std::string> text = value.ToString().GetValue();
        const std::string& bytes = *text;
        // SQLITE_TRANSIENT makes SQLite take its own copy, needed because the string holder goes
        // out of scope before the statement is stepped. An empty string still has a non-null data
        // pointer, so it is stored as an empty blob and not as NULL.
        return sqlite3_bind_blob64(statement, column, bytes.data(), bytes.size(),
                                   SQLITE_TRANSIENT) == SQLITE_OK;
    }
    }
    // A value of a type without a case above is refused.
    return false;
}

// Both limits must fit in a signed 64-bit integer for the casts to keep their meaning. That holds
// up to uint32_t (4294967295), but the uint64_t maximum would turn into -1, which is why that type
// has its own case in ReadValue.
template <typename T> bool InRange(sqlite3_int64 value)
{
    return value >= static_cast<sqlite3_int64>(std::numeric_limits<T>::min()) &&
           value <= static_cast<sqlite3_int64>(std::numeric_limits<T>::max());
}

// The value of a row, or false when the row holds something this store never
// writes (an unknown tag, or a cell of the wrong kind or range).
bool ReadValue(sqlite3_stmt* statement, PreferenceValue& value)
{
    const sqlite3_int64 tag = sqlite3_column_int64(statement, 0);
    // The storage class is taken before the cell is read as a number, since SQLite leaves the
    // reported type undefined once a conversion has happened.
    const int kind = sqlite3_column_type(statement, 1);
    const sqlite3_int64 n = sqlite3_column_int64(statement, 1);
    switch (tag)
    {
    case PreferenceValue::kTypeBoolean:
        if (kind != SQLITE_INTEGER || (n != 0 && n != 1))
        {
            return false;
        }
        value = PreferenceValue(n != 0);
        return true;
// Each use expands to a case that refuses a non-integer cell or a number outside the C++ type
// before narrowing it: a signed 8-bit tag beside 200 is rejected, because 200 exceeds 127 and the
// cast would change it.
#define QEL_READ_INTEGER(Tag, CType)                                                               \
    case PreferenceValue::Tag:                                                                     \
        if (kind != SQLITE_INTEGER || !InRange<CType>(n))                                          \
        {                                                                                          \
            return false;                                                                          \
        }                                                                                          \
        value = PreferenceValue(static_cast<CType>(n));                                            \
        return true;
        QEL_READ_INTEGER(kTypeSignedInt8, std::int8_t)
        QEL_READ_INTEGER(kTypeSignedInt16, std::int16_t)
        QEL_READ_INTEGER(kTypeSignedInt32, std::int32_t)
        QEL_READ_INTEGER(kTypeSignedInt64, std::int64_t)
        QEL_READ_INTEGER(kTypeUnsignedInt8, std::uint8_t)
        QEL_READ_INTEGER(kTypeUnsignedInt16, std::uint16_t)
        QEL_READ_INTEGER(kTypeUnsignedInt32, std::uint32_t)
#undef QEL_READ_INTEGER
    case PreferenceValue::kTypeUnsignedInt64:
        if (kind != SQLITE_INTEGER)
        {
            return false;
        }
        // No range check is needed, as every stored bit pattern is a valid unsigned value; -1
        // reads back as 18446744073709551615.
        value = PreferenceValue(static_cast<std::uint64_t>(n));
        return true;
    case PreferenceValue::kTypeFloatSingle:
    case PreferenceValue::kTypeFloatDouble:
    {
        if (kind != SQLITE_FLOAT && kind != SQLITE_INTEGER)
        {
            return false;
        }
        const double d = sqlite3_column_double(statement, 1);
        if (tag == PreferenceValue::kTypeFloatSingle)
        {
            // Set widened the float to double, which is exact, so narrowing it here gives back the
            // same float.
            value = PreferenceValue(static_cast<float>(d));
        }
        else
        {
            value = PreferenceValue(d);
        }
        return true;
    }
    case PreferenceValue::kTypeString:
    {
        if (kind != SQLITE_BLOB && kind != SQLITE_TEXT)
        {
            return false;
        }
        // The blob pointer is fetched before the length, so that any conversion has already
        // happened when the bytes are counted. SQLite returns a null pointer for a zero-length
        // blob, which is read below as an empty string.
        const void* bytes = sqlite3_column_blob(statement, 1);
        const int length = sqlite3_column_bytes(statement, 1);
        // The bytes are copied with their length, which keeps embedded zero bytes and lets the
        // value outlive the statement's reset, after which SQLite's pointer is no longer valid.
        value = PreferenceValue(
            SharedPtr<std::string>(new std::string(bytes ? static_cast<const char*>(bytes) : "",
                                                   bytes ? static_cast<size_t>(length) : 0u)));
        return true;
    }
    default:
        return false;
    }
}

const char* StorageClassName(int kind)
{
    switch (kind)
    {
    case SQLITE_INTEGER:
        return "integer";
    case SQLITE_FLOAT:
        return "real";
    case SQLITE_TEXT:
        return "text";
    case SQLITE_BLOB:
        return "blob";
    case SQLITE_NULL:
        return "null";
    default:
        return "unknown";
    }
}

} // namespace

LinuxPreferenceStore::LinuxPreferenceStore(const std::string& path)
    : fPath(path), fDatabase(nullptr)
{
}

LinuxPreferenceStore::~LinuxPreferenceStore()
{
    // The statements belong to the connection and are finalized first. The member's own destructor
    // would run after this body, and sqlite3_close_v2 would keep the connection alive until then.
    // Closing a null handle, when the store was never opened, does nothing.
    fStatements.Clear();
    sqlite3_close_v2(fDatabase);
}

// Looks statements up by their exact SQL text and compiles on a miss. The key does not include the
// connection, so one cache must serve one connection. Texts that name a category's table get an
// entry per category, and the cache owns them all until Clear.
sqlite3_stmt* LinuxPreferenceStore::StatementCache::Find(sqlite3* db, const std::string& sql)
{
    auto found = fStatements.find(sql);
    if (found != fStatements.end())
    {
        return found->second;
    }
    sqlite3_stmt* statement = nullptr;
    // The v3 interface keeps the SQL with the statement, so SQLite recompiles a cached one by
    // itself after a schema change such as a new category table.
    if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
        SQLITE_OK)
    {
        // A failed compile is not cached, so the next request for the same text tries again.
        sqlite3_finalize(statement);
        return nullptr;
    }
    fStatements.emplace(sql, statement);
    return statement;
}

void LinuxPreferenceStore::StatementCache::Clear()
{
    for (auto& entry : fStatements)
    {
        sqlite3_finalize(entry.second);
    }
    // Emptying the map makes a second Clear harmless; the store's destructor calls it and the
    // cache's own destructor calls it once more.
    fStatements.clear();
}

LinuxPreferenceStore::StatementCache::~StatementCache()
{
    Clear();
}

// Connects once and answers true at once from then on. fDatabase is set only after success, so a
// failed attempt leaves it null and the next call tries again.
bool LinuxPreferenceStore::Open(std::string& error)
{
    if (fDatabase)
    {
        return true;
    }
    if (fPath.empty())
    {
        error = AccessFailure("there is no folder to keep preferences in.");
        return false;
    }
    SqliteFile::Options options;
    options.fLabel = "preference store";
    options.fFormat = kFormatVersion;
    options.fBusyTimeoutMs = kBusyTimeoutMs;
    const auto setup = [](sqlite3* db)
    {
        // An INTEGER PRIMARY KEY is SQLite's rowid, which is how CategoryTable learns a new
        // category's number from the insert. UNIQUE keeps a name from getting two numbers, and
        // with them two tables.
        return Execute(db, "PRAGMA journal_mode=WAL") && Execute(db, "PRAGMA synchronous=FULL") &&
               Execute(db, "CREATE TABLE IF NOT EXISTS categories ("
                           "id INTEGER PRIMARY KEY, name BLOB NOT NULL UNIQUE)");
    };
    sqlite3* db = nullptr;
    if (SqliteFile::Open(fPath, options, setup, db, error) != SqliteFile::kOpened)
    {
        error = AccessFailure(error);
        return false;
    }
    fDatabase = db;
    return true;
}

// Looks the name up and, when asked to create, adds the row and its table. Get and Delete pass
// false and tell an unknown category from a failure by whether `error` is still empty, so it must
// be empty on entry. Set calls this inside its transaction, so a new category row and its table
// appear together or not at all.
long long LinuxPreferenceStore::CategoryTable(const char* category, bool create, std::string& error)
{
    const size_t length = std::strlen(category);
    {
        Statement find(fStatements, fDatabase, "SELECT id FROM categories WHERE name = ?1");
        if (!find.IsValid())
        {
            error = AccessFailure(sqlite3_errmsg(fDatabase));
            return 0;
        }
        // SQLITE_STATIC avoids a copy: the caller's text lives through this call, and the binding
        // is cleared when `find` leaves scope.
        sqlite3_bind_blob64(find.Get(), 1, category, length, SQLITE_STATIC);
        const int status = sqlite3_step(find.Get());
        if (status == SQLITE_ROW)
        {
            const long long table = sqlite3_column_int64(find.Get(), 0);
            if (create)
            {
                // With `create`, a known category also passes through this, so its table is
                // present before Set writes; IF NOT EXISTS leaves existing rows alone.
                const std::string sql = "CREATE TABLE IF NOT EXISTS " + TableName(table) +
                                        " (key BLOB PRIMARY KEY NOT NULL, type INTEGER NOT NULL,"
                                        " value)";
                if (!Execute(fDatabase, sql.c_str()))
                {
                    error = AccessFailure(sqlite3_errmsg(fDatabase));
                    return 0;
                }
            }
            return table;
        }
        // SQLITE_DONE means that no category has this name. Another status is an error and must
        // not lead to an insert.
        if (status != SQLITE_DONE)
        {
            error = AccessFailure(sqlite3_errmsg(fDatabase));
            return 0;
        }
    }
    if (!create)
    {
        return 0;
    }
    Statement insert(fStatements, fDatabase, "INSERT INTO categories (name) VALUES (?1)");
    if (!insert.IsValid())
    {
        error = AccessFailure(sqlite3_errmsg(fDatabase));
        return 0;
    }
    sqlite3_bind_blob64(insert.Get(), 1, category, length, SQLITE_STATIC);
    if (sqlite3_step(insert.Get()) != SQLITE_DONE)
    {
        error = AccessFailure(sqlite3_errmsg(fDatabase));
        return 0;
    }
    // Read straight after the insert, because a later insert on this connection would replace it.
    // The first category in an empty database gets 1, hence "preferences_1", which leaves 0 free
    // to mean no table.
    const long long table = sqlite3_last_insert_rowid(fDatabase);
    const std::string sql = "CREATE TABLE IF NOT EXISTS " + TableName(table) +
                            " (key BLOB PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)";
    if (!Execute(fDatabase, sql.c_str()))
    {
        error = AccessFailure(sqlite3_errmsg(fDatabase));
        return 0;
    }
    return table;
}

// Reads one preference without creating anything: an unknown category and an unknown key both
// answer not found. A null category is taken as the empty name, while a null key is an error.
PreferenceLookupResult LinuxPreferenceStore::Get(const char* category, const char* key)
{
    if (!key)
    {
        return PreferenceLookupResult::FailedWith("Preference key name cannot be nil.");
    }
    std::string error;
    if (!Open(error))
    {
        return PreferenceLookupResult::FailedWith(error.c_str());
    }
    const long long table = CategoryTable(category ? category : "", false, error);
    if (table == 0)
    {
        return error.empty() ? PreferenceLookupResult::kPreferenceNotFound
                             : PreferenceLookupResult::FailedWith(error.c_str());
    }
    Statement select(fStatements, fDatabase,
                     "SELECT type, value FROM " + TableName(table) + " WHERE key = ?1");
    if (!select.IsValid())
    {
        return PreferenceLookupResult::FailedWith(AccessFailure(sqlite3_errmsg(fDatabase)).c_str());
    }
    sqlite3_bind_blob64(select.Get(), 1, key, std::strlen(key), SQLITE_STATIC);
    const int status = sqlite3_step(select.Get());
    if (status == SQLITE_DONE)
    {
        return PreferenceLookupResult::kPreferenceNotFound;
    }
    if (status != SQLITE_ROW)
    {
        return PreferenceLookupResult::FailedWith(AccessFailure(sqlite3_errmsg(fDatabase)).c_str());
    }
    PreferenceValue value;
    if (!ReadValue(select.Get(), value))
    {
        // The message names the cell's storage class, even when it was the type tag that ReadValue
        // did not know.
        const std::string message =
            std::string("Preference value was found, but it cannot be returned because it is of "
                        "unsupported type: ") +
            StorageClassName(sqlite3_column_type(select.Get(), 1));
        return PreferenceLookupResult::FailedWith(message.c_str());
    }
    return PreferenceLookupResult::SucceededWith(value);
}

OperationResult LinuxPreferenceStore::Set(const char* category,
                                          const PreferenceCollection& collection)
{
    std::string error;
    if (!Open(error))
    {
        return OperationResult::FailedWith(error.c_str());
    }
    // IMMEDIATE takes the write lock here, so waiting for another writer happens before any work.
    // A plain BEGIN would start as a reader at the category lookup and could be refused when it
    // first tried to write.
    if (!Execute(fDatabase, "BEGIN IMMEDIATE"))
    {
        return OperationResult::FailedWith(AccessFailure(sqlite3_errmsg(fDatabase)).c_str());
    }
    const long long table = CategoryTable(category ? category : "", true, error);
    if (table == 0)
    {
        Execute(fDatabase, "ROLLBACK");
        return OperationResult::FailedWith(error.c_str());
    }
    // All or nothing: the first entry that cannot be written undoes the call.
    bool complete = true;
    {
        // The block ends the borrow, and so resets the statement, before COMMIT or ROLLBACK runs.
        // OR REPLACE overwrites an existing key, so when a key occurs twice in the collection the
        // later entry wins.
        Statement insert(fStatements, fDatabase,
                         "INSERT OR REPLACE INTO " + TableName(table) +
                             " (key, type, value) VALUES (?1, ?2, ?3)");
        complete = insert.IsValid();
        // An empty collection skips the loop and still commits, leaving the category with its
        // table.
        for (int i = 0; complete && i < collection.GetCount(); ++i)
        {
            const PreferenceCollectionEntry* entry = collection.GetByIndex(i);
            if (!entry)
            {
                complete = false;
                break;
            }
            const char* key = entry->GetKeyName();
            // SQLite refuses new bindings on a statement that has been stepped until it is reset.
            sqlite3_reset(insert.Get());
            sqlite3_clear_bindings(insert.Get());
            const PreferenceValue value = entry->GetValue();
            // The chain stops at its first failure, so a row is not written with a missing key,
            // tag or value.
            complete = sqlite3_bind_blob64(insert.Get(), 1, key, std::strlen(key),
                                           SQLITE_TRANSIENT) == SQLITE_OK &&
                       sqlite3_bind_int(insert.Get(), 2, value.GetType()) == SQLITE_OK &&
                       BindValue(insert.Get(), 3, value) &&
                       sqlite3_step(insert.Get()) == SQLITE_DONE;
        }
    }
    if (!complete)
    {
        Execute(fDatabase, "ROLLBACK");
        return OperationResult::FailedWith("Failed to write all preferences to storage.");
    }
    if (!Execute(fDatabase, "COMMIT"))
    {
        // Ends a transaction that a failed COMMIT may leave open; otherwise the next BEGIN on this
        // connection would fail.
        Execute(fDatabase, "ROLLBACK");
        return OperationResult::FailedWith("Failed to save preferences to storage.");
    }
    return OperationResult::kSucceeded;
}

// Removes the listed keys in one transaction. A key that is not stored counts as deleted, since a
// DELETE that matches no row still finishes normally.
OperationResult LinuxPreferenceStore::Delete(const char* category, const char** keys,
                                             unsigned int count)
{
    if (!keys || count == 0)
    {
        return OperationResult::FailedWith("Preference key name array cannot be null or empty.");
    }
    std::string error;
    if (!Open(error))
    {
        return OperationResult::FailedWith(error.c_str());
    }
    const long long table = CategoryTable(category ? category : "", false, error);
    if (table == 0)
    {
        // Nothing was ever stored in the category, so nothing is left to delete.
        return error.empty() ? OperationResult::kSucceeded
                             : OperationResult::FailedWith(error.c_str());
    }
    if (!Execute(fDatabase, "BEGIN IMMEDIATE"))
    {
        return OperationResult::FailedWith(AccessFailure(sqlite3_errmsg(fDatabase)).c_str());
    }
    bool failed = false;
    {
        Statement remove(fStatements, fDatabase,
                         "DELETE FROM " + TableName(table) + " WHERE key = ?1");
        failed = !remove.IsValid();
        for (unsigned int i = 0; !failed && i < count; ++i)
        {
            if (!keys[i])
            {
                // Null entries in the array are skipped and do not fail the call.
                continue;
            }
            sqlite3_reset(remove.Get());
            sqlite3_bind_blob64(remove.Get(), 1, keys[i], std::strlen(keys[i]), SQLITE_TRANSIENT);
            failed = sqlite3_step(remove.Get()) != SQLITE_DONE;
        }
    }
    // After a failed delete the short circuit skips COMMIT, and the rollback brings back keys
    // removed earlier in the same call.
    if (failed || !Execute(fDatabase, "COMMIT"))
    {
        Execute(fDatabase, "ROLLBACK");
        return OperationResult::FailedWith("Failed to delete preferences from storage.");
    }
    return OperationResult::kSucceeded;
}

// The match is exact and case-sensitive, and null is refused. Get, Set and Delete do not apply
// this test themselves.
bool LinuxPreferenceStore::IsStoredCategory(const char* categoryName)
{
    return categoryName && std::strcmp(categoryName, "app") == 0;
}

std::string LinuxPreferenceStore::UnsupportedCategory(const char* categoryName)
{
    return std::string("Category name '") + (categoryName ? categoryName : "") +
           "' is not supported on this platform.";
}

} // namespace Qel
