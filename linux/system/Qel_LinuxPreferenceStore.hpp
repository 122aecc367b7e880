#pragma once

#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace Qel
{

class OperationResult;
class PreferenceCollection;
class PreferenceLookupResult;

// Typed preferences in one SQLite file: a table per category, each row a key,
// the value's type tag and the value (integers as integers, unsigned 64-bit
// ones by their bit pattern, floats as reals, strings as blobs so that zero
// bytes survive). The file is opened on first use, in write-ahead-log mode
// with full syncs; every call is one transaction, written whole or not at
// all. `PRAGMA user_version` marks the format. The file is opened through
// `SqliteFile`: a damaged one is moved aside to NAME.corrupt and replaced by
// an empty store, with a log line; a store of a newer format is left
// untouched and every call fails.
class LinuxPreferenceStore
{
public:
    explicit LinuxPreferenceStore(const std::string& path);
    ~LinuxPreferenceStore();
    LinuxPreferenceStore(const LinuxPreferenceStore&) = delete;
    LinuxPreferenceStore& operator=(const LinuxPreferenceStore&) = delete;

    const std::string& GetPath() const { return fPath; }

    PreferenceLookupResult Get(const char* category, const char* key);
    OperationResult Set(const char* category, const PreferenceCollection& collection);
    OperationResult Delete(const char* category, const char** keys, unsigned int count);

    // The format this build writes and the longest wait for another
    // process's lock before a call fails.
    // Only the game's own category ("app") keeps values here, as on the
    // platforms whose preference store is the application's defaults.
    static bool IsStoredCategory(const char* categoryName);
    // "Category name 'NAME' is not supported on this platform."
    static std::string UnsupportedCategory(const char* categoryName);

    static constexpr long long kFormatVersion = 1;
    static constexpr int kBusyTimeoutMs = 50;

    // Prepared statements by their text, kept for the connection's life so a
    // lookup does not compile its SQL again.
    class StatementCache
    {
    public:
        StatementCache() = default;
        ~StatementCache();
        StatementCache(const StatementCache&) = delete;
        StatementCache& operator=(const StatementCache&) = delete;
        sqlite3_stmt* Find(sqlite3* db, const std::string& sql);
        void Clear();

    private:
        std::unordered_map<std::string, sqlite3_stmt*> fStatements;
    };

private:
    bool Open(std::string& error);
    // The table number of a category; 0 when it has none (and `create` is
    // false) or on failure (then `error` says why).
    long long CategoryTable(const char* category, bool create, std::string& error);

    std::string fPath;
    sqlite3* fDatabase;
    StatementCache fStatements;
};

} // namespace Qel
