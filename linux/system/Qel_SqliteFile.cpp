#include "system/Qel_SqliteFile.hpp"

#include "Qel_LinuxLog.hpp"

#include <sqlite3.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace Qel
{

namespace
{

// The first column of the first row; the statement's error code on failure.
int QueryInteger(sqlite3* db, const char* sql, long long& value)
{
    sqlite3_stmt* statement = nullptr;
    int status = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    if (status == SQLITE_OK)
    {
        status = sqlite3_step(statement);
        if (status == SQLITE_ROW)
        {
            value = sqlite3_column_int64(statement, 0);
            status = SQLITE_OK;
        }
        else if (status == SQLITE_DONE)
        {
            status = SQLITE_OK;
        }
    }
    sqlite3_finalize(statement);
    return status == SQLITE_OK ? SQLITE_OK : sqlite3_errcode(db);
}

// SQLITE_CORRUPT when the structure check finds damage; another code when it
// could not run (a lock, for example).
int QuickCheck(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    int status = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &statement, nullptr);
    if (status == SQLITE_OK)
    {
        status = sqlite3_step(statement);
        if (status == SQLITE_ROW)
        {
            const unsigned char* answer = sqlite3_column_text(statement, 0);
            status = answer && std::strcmp(reinterpret_cast<const char*>(answer), "ok") == 0
                         ? SQLITE_OK
                         : SQLITE_CORRUPT;
        }
        else
        {
            status = sqlite3_errcode(db);
        }
    }
    else
    {
        status = sqlite3_errcode(db);
    }
    sqlite3_finalize(statement);
    return status;
}

const char* FileNamePart(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

// The user_version a database file's header records (big-endian at byte
// 60), read with plain I/O so that a refused file gets no journal or
// shared-memory file beside it; 0 when the file holds no database header.
long long HeaderUserVersion(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
    {
        return 0;
    }
    unsigned char header[100];
    const bool read = std::fread(header, 1, sizeof(header), file) == sizeof(header);
    std::fclose(file);
    if (!read || std::memcmp(header, "SQLite format 3", 16) != 0)
    {
        return 0;
    }
    const std::uint32_t mark = std::uint32_t(header[60]) << 24 | std::uint32_t(header[61]) << 16 |
                               std::uint32_t(header[62]) << 8 | header[63];
    return std::int32_t(mark); // a signed 32-bit number, as PRAGMA user_version reads it
}

// One try: SQLITE_OK with `db` open, SQLITE_MISMATCH for a newer file, or
// the failure's code with `db` closed and `reason` set.
int OpenOnce(const std::string& path, const SqliteFile::Options& options,
             const SqliteFile::Setup& setup, sqlite3*& db, std::string& reason)
{
    db = nullptr;
    if (HeaderUserVersion(path) > options.fFormat)
    {
        reason = "it was written by a newer version";
        return SQLITE_MISMATCH;
    }
    int status =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (status == SQLITE_OK)
    {
        // A file that is refused must not be changed by closing it either.
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_busy_timeout(db, options.fBusyTimeoutMs);
        // Reading the format mark reads the file's header: a file that is
        // not a database shows here, before anything is written.
        long long version = 0;
        status = QueryInteger(db, "PRAGMA user_version", version);
        if (status == SQLITE_OK && version > options.fFormat)
        {
            reason = "it was written by a newer version";
            sqlite3_close_v2(db);
            db = nullptr;
            return SQLITE_MISMATCH;
        }
        if (status == SQLITE_OK)
        {
            status = QuickCheck(db);
        }
        if (status == SQLITE_OK)
        {
            sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
            if (setup && !setup(db))
            {
                status = sqlite3_errcode(db);
                status = status == SQLITE_OK ? SQLITE_ERROR : status;
            }
        }
        if (status == SQLITE_OK && version < options.fFormat)
        {
            const std::string mark = "PRAGMA user_version=" + std::to_string(options.fFormat);
            status = sqlite3_exec(db, mark.c_str(), nullptr, nullptr, nullptr);
        }
        if (status == SQLITE_OK)
        {
            return SQLITE_OK;
        }
    }
    reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(status);
    if (status == SQLITE_CORRUPT && reason == sqlite3_errstr(SQLITE_OK))
    {
        reason = "the structure check found damage";
    }
    sqlite3_close_v2(db);
    db = nullptr;
    return status;
}

} // namespace

bool SqliteFile::IsDamage(int code)
{
    code &= 0xFF;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

bool SqliteFile::MoveAside(const std::string& path, const char* label, const std::string& reason,
                           std::string& error)
{
    const std::string aside = path + ".corrupt";
    if (std::rename(path.c_str(), aside.c_str()) != 0)
    {
        error = std::string("the damaged ") + label + " could not be moved aside (" +
                std::strerror(errno) + ")";
        QEL_LINUX_LOG("ERROR: The %s %s is damaged (%s) and could not be moved aside: %s", label,
                      FileNamePart(path), reason.c_str(), std::strerror(errno));
        return false;
    }
    // Its journal belongs to the damaged file: never applied to the new one.
    for (const char* suffix : {"-wal", "-shm", "-journal"})
    {
        std::remove((path + suffix).c_str());
    }
    // Both names sit in the same folder; the log names the files.
    QEL_LINUX_LOG("WARNING: The %s %s was damaged (%s). It was moved aside to %s and an empty one "
                  "replaces it.",
                  label, FileNamePart(path), reason.c_str(), FileNamePart(aside));
    error.clear();
    return true;
}

SqliteFile::Status SqliteFile::Open(const std::string& path, const Options& options,
                                    const Setup& setup, sqlite3*& db, std::string& error)
{
    std::string reason;
    int status = OpenOnce(path, options, setup, db, reason);
    if (IsDamage(status))
    {
        if (!MoveAside(path, options.fLabel, reason, error))
        {
            return kFailed;
        }
        status = OpenOnce(path, options, setup, db, reason);
    }
    if (status == SQLITE_OK)
    {
        error.clear();
        return kOpened;
    }
    error = reason;
    return status == SQLITE_MISMATCH ? kNewer : kFailed;
}

} // namespace Qel
