/*
 * Opens database files in various states through SqliteFile::Open and checks both the status
 * returned and what is left on disk. The fixture supplies the options and a callback that creates
 * the table t. A new file is set up and marked, a damaged one is moved aside and replaced, and one
 * of a newer format or under another connection's lock is left as it was. Files are prepared and
 * examined with plain SQLite calls, with connections closed before contents are compared.
 */
#include "system/Qel_SqliteFile.hpp"

#include "StdoutCapture.hpp"
#include "TempFolder.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <string>

using Qel::SqliteFile;

namespace
{

class SqliteFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(fFolder.Path().empty());
        fOptions.fLabel = "records file";
        // Format 2 leaves room for a newer one, 3, and a time-out of 0 makes a locked file fail at
        // once instead of after a wait.
        fOptions.fFormat = 2;
        fOptions.fBusyTimeoutMs = 0;
    }

    // The callback reports success as true. It uses IF NOT EXISTS because the file may already
    // hold t, as in the test with the lock. On kOpened the caller has to close db.
    SqliteFile::Status Open(sqlite3*& db, std::string& error)
    {
        return SqliteFile::Open(
            fPath, fOptions,
            [](sqlite3* d)
            {
                return sqlite3_exec(d, "CREATE TABLE IF NOT EXISTS t(x)", nullptr, nullptr,
                                    nullptr) == SQLITE_OK;
            },
            db, error);
    }

    TempFolder fFolder{"korvel-sqlite"};
    const std::string fPath = fFolder.Path() + "/records.sqlite3";
    SqliteFile::Options fOptions;
};

bool Exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

// Gives -1 if the number cannot be read. The connection stays open and remains the caller's;
// finalizing a null statement does nothing.
long long UserVersion(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    long long version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
    {
        version = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    return version;
}

TEST_F(SqliteFileTest, ANewFileIsMadeAndMarkedWithTheFormat)
{
    sqlite3* db = nullptr;
    std::string error;
    ASSERT_EQ(SqliteFile::kOpened, Open(db, error)) << error;
    EXPECT_EQ(2, UserVersion(db));
    // The insert works only if the callback has created t.
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, "INSERT INTO t VALUES(1)", nullptr, nullptr, nullptr));
    sqlite3_close(db);
}

// Not a database, and a database that fails the structure check: both go to
// NAME.corrupt over an earlier one, their journal is dropped, the log says
// so, and a new file takes the name.
TEST_F(SqliteFileTest, ADamagedFileIsMovedAsideOverAnEarlierOneAndMadeAnew)
{
    std::string broken;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(fPath.c_str(), &db));
        // The page size takes effect only when set before the first table is made. 400 rows of 200
        // random bytes are about 80000 bytes, so table and index spread over many pages of 1024.
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db,
                                          "PRAGMA page_size=1024; CREATE TABLE big(x);"
                                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 "
                                          "FROM n WHERE i < 400) INSERT INTO big SELECT "
                                          "randomblob(200) FROM n; CREATE INDEX bx ON big(x);",
                                          nullptr, nullptr, nullptr));
        sqlite3_close(db);
        broken = TempFolder::ReadFile(fPath);
        // Scramble the pages after the first: a header that reads, a tree
        // that does not.
        for (size_t i = 1024 * 3; i < broken.size(); i += 7)
        {
            broken[i] = char(broken[i] ^ 0x5A);
        }
    }
    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {{"not a database", std::string(2048, 'x')}, {"scrambled pages", broken}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // An earlier damaged file and leftovers of the old database. SQLite finds journals by the
        // database's name, so ones left in place would be taken to belong to the new file.
        TempFolder::WriteFile(fPath + ".corrupt", "earlier");
        TempFolder::WriteFile(fPath, c.bytes);
        TempFolder::WriteFile(fPath + "-journal", "stale journal");
        TempFolder::WriteFile(fPath + "-wal", "stale wal");
        sqlite3* db = nullptr;
        std::string error;
        StdoutCapture capture;
        ASSERT_EQ(SqliteFile::kOpened, Open(db, error)) << error;
        const std::string log = capture.Take();
        EXPECT_EQ(2, UserVersion(db));
        // Closed before the folder is examined, since a connection in write-ahead-log mode has a
        // "-wal" file of its own while it is open.
        sqlite3_close(db);
        EXPECT_EQ(c.bytes, TempFolder::ReadFile(fPath + ".corrupt"));
        EXPECT_FALSE(Exists(fPath + ".corrupt.1"));
        EXPECT_FALSE(Exists(fPath + "-journal"));
        EXPECT_FALSE(Exists(fPath + "-wal"));
        EXPECT_NE(std::string::npos,
                  log.find("WARNING: The records file records.sqlite3 was damaged ("))
            << log;
        EXPECT_NE(std::string::npos, log.find("It was moved aside to records.sqlite3.corrupt and "
                                              "an empty one replaces it."))
            << log;
    }
}

TEST_F(SqliteFileTest, ANewerFormatIsRefusedAndLeftUntouched)
{
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open(fPath.c_str(), &db));
        // Version 3 is above the fixture's 2. The WAL mode is recorded in the file, so even a
        // reader could leave a "-wal" beside it; the last check rules that out.
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db,
                                          "PRAGMA journal_mode=WAL; CREATE TABLE future(x);"
                                          "PRAGMA user_version=3;",
                                          nullptr, nullptr, nullptr));
        sqlite3_close(db);
    }
    const std::string before = TempFolder::ReadFile(fPath);
    sqlite3* db = nullptr;
    std::string error;
    EXPECT_EQ(SqliteFile::kNewer, Open(db, error));
    // There is no connection for the caller to close after a refusal.
    EXPECT_EQ(nullptr, db);
    EXPECT_EQ("it was written by a newer version", error);
    EXPECT_EQ(before, TempFolder::ReadFile(fPath));
    EXPECT_FALSE(Exists(fPath + ".corrupt"));
    EXPECT_FALSE(Exists(fPath + "-wal"));
}

// A file another connection holds locked is busy, not damaged: it stays
// where it is, whole.
TEST_F(SqliteFileTest, ALockedFileIsAFailureNotDamage)
{
    sqlite3* holder = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(fPath.c_str(), &holder));
    // The table is committed by itself; only the transaction after it stays open. Outside
    // write-ahead-log mode an exclusive lock keeps readers out too, so the file's contents cannot
    // be examined.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(holder, "CREATE TABLE t(x); BEGIN EXCLUSIVE;", nullptr,
                                      nullptr, nullptr));
    sqlite3* db = nullptr;
    std::string error;
    EXPECT_EQ(SqliteFile::kFailed, Open(db, error));
    EXPECT_EQ(nullptr, db);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Exists(fPath + ".corrupt"));
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr));
    sqlite3_close(holder);
    // Once the lock is gone the same file opens, although it was made by plain SQLite and still
    // has version 0.
    EXPECT_EQ(SqliteFile::kOpened, Open(db, error)) << error;
    sqlite3_close(db);
}

} // namespace
