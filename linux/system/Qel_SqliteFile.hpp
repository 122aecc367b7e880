#pragma once

#include <functional>
#include <string>

struct sqlite3;

namespace Qel
{

// Opens an SQLite file the host keeps its own records in (the preference
// store, the store's receipts, the local services), the same way for each:
// - created when missing, opened read-write, with a busy timeout;
// - `PRAGMA user_version` above `format` marks a newer build's file: it is
//   refused (kNewer), closed without a checkpoint and left untouched;
// - a file that is not a database, or fails `PRAGMA quick_check`, or whose
//   set-up finds it corrupt, is damaged: it is renamed to NAME.corrupt (over
//   an earlier one), its journal (-wal, -shm, -journal) is deleted so it is
//   never applied to the new file, a line is logged, and the file is made
//   anew once;
// - `setup` readies a usable file (journal mode, tables); then user_version
//   is raised to `format`.
// Any other failure (a lock held too long, a folder that cannot be written)
// leaves the file as it is: kFailed with `error` set, `db` null.
class SqliteFile
{
public:
    enum Status
    {
        kOpened,
        kNewer,
        kFailed
    };

    struct Options
    {
        // Names the file in the log line: "preference store", "receipts file".
        const char* fLabel = "file";
        long long fFormat = 1;
        int fBusyTimeoutMs = 0;
    };

    // Readies an opened file of this format or an older one (0 when new);
    // false on failure, with sqlite3_errcode telling why.
    using Setup = std::function<bool(sqlite3* db)>;

    static Status Open(const std::string& path, const Options& options, const Setup& setup,
                       sqlite3*& db, std::string& error);

    // Moves a damaged file aside as above and logs it; false with `error`
    // set when it could not be renamed.
    static bool MoveAside(const std::string& path, const char* label, const std::string& reason,
                          std::string& error);

    // True for the codes that mean the file itself is damaged.
    static bool IsDamage(int code);
};

} // namespace Qel
