/*
 * Stores, reads and deletes preferences through LinuxPreferenceStore on a database in a temporary
 * folder, and uses plain SQLite calls for what the store itself cannot show or produce. Values
 * usually travel from a PreferenceCollection through Set into a named category, and come back from
 * Get as a lookup result holding a value, a not-found state or a message. Tests of persistence end
 * one store before another opens the same path. Others prepare the file beforehand with junk, a
 * higher format number or a hand-made layout. The last one takes the route through LinuxPlatform,
 * which adds its own rules for category names and location.
 */
#include "Qel_OperationResult.hpp"
#include "Qel_PreferenceCollection.hpp"
#include "Qel_PreferenceLookupResult.hpp"
#include "TempFolder.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "system/Qel_LinuxPreferenceStore.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <cstdint>
#include <limits>
#include <string>

using Qel::LinuxPreferenceStore;
using Qel::OperationResult;
using Qel::PreferenceCollection;
using Qel::PreferenceLookupResult;
using Qel::PreferenceValue;

namespace
{

class PreferenceStoreTest : public ::testing::Test
{
protected:
    // An empty path means there is no folder to work in; a fatal failure here keeps the test body
    // from running.
    void SetUp() override { ASSERT_FALSE(fRoot.empty()); }

    // The order of these members matters: fRoot is initialised from fFolder and fPath from fRoot.
    TempFolder fFolder{"korvel-prefs"};
    const std::string fRoot = fFolder.Path();
    const std::string fPath = fRoot + "/prefs.sqlite3";
};

// Gives a found value as text, numbers included: 0.5 becomes "0.5". Both the value and its
// conversion are used unchecked, so call it only where a value is expected to exist.
std::string Bytes(const PreferenceLookupResult& result)
{
    return *result.GetValue().ToString().GetValue();
}

TEST_F(PreferenceStoreTest, ValuesKeepTheirTypeAcrossReopening)
{
    // The explicit length keeps all three bytes; built from the literal alone, the string would
    // end after "a".
    const std::string withZero("a\0b", 3);
    {
        // This store ends with the block, so what the second one returns has to come from the
        // file.
        LinuxPreferenceStore store(fPath);
        PreferenceCollection values;
        values.SetValue("flag", PreferenceValue(true));
        values.SetValue("small", PreferenceValue(std::int8_t(-7)));
        // This is 18446744073709551615, while SQLite's integers are signed and end at
        // 9223372036854775807. It shows that the upper half of the unsigned range survives as
        // well.
        values.SetValue("big", PreferenceValue(std::numeric_limits<std::uint64_t>::max()));
        // The float and the double nearest to 0.1 are different numbers, so the store has to
        // remember which of the two types it was given.
        values.SetValue("single", PreferenceValue(0.1f));
        values.SetValue("double", PreferenceValue(0.1));
        values.SetValue("bytes",
                        PreferenceValue(Qel::SharedPtr<std::string>(new std::string(withZero))));
        values.SetValue("empty", PreferenceValue(""));
        OperationResult result = store.Set("app", values);
        EXPECT_TRUE(result.HasSucceeded()) << result.GetMessage();
    }
    LinuxPreferenceStore store(fPath);
    const struct
    {
        const char* key;
        PreferenceValue expected;
    } cases[] = {
        {"flag", PreferenceValue(true)},
        {"small", PreferenceValue(std::int8_t(-7))},
        {"big", PreferenceValue(std::numeric_limits<std::uint64_t>::max())},
        {"single", PreferenceValue(0.1f)},
        {"double", PreferenceValue(0.1)},
        {"bytes", PreferenceValue(Qel::SharedPtr<std::string>(new std::string(withZero)))},
        {"empty", PreferenceValue("")},
    };
    for (const auto& c : cases)
    {
        PreferenceLookupResult got = store.Get("app", c.key);
        ASSERT_TRUE(got.HasSucceeded()) << c.key << ": " << got.GetMessage();
        // The type is compared separately, so an int8 that came back as a wider integer would fail
        // here whatever the equality of values takes into account.
        EXPECT_EQ(c.expected.GetType(), got.GetValue().GetType()) << c.key;
        EXPECT_EQ(c.expected, got.GetValue()) << c.key;
    }
}

TEST_F(PreferenceStoreTest, OverwritesDeletesAndKeepsCategoriesApart)
{
    LinuxPreferenceStore store(fPath);
    PreferenceCollection first;
    first.SetValue("volume", PreferenceValue(0.5));
    first.SetValue("name", PreferenceValue("Ada"));
    ASSERT_TRUE(store.Set("app", first).HasSucceeded());
    PreferenceCollection second;
    // Only "volume" is written again, and as a string instead of a number. "name" is not in this
    // collection and must still be "Ada" below: Set merges into the category and does not replace
    // it.
    second.SetValue("volume", PreferenceValue("loud"));
    ASSERT_TRUE(store.Set("app", second).HasSucceeded());
    // The category name is itself a piece of SQL. It has to be handled as plain bytes; if it ran
    // as a statement, the table of categories would be gone and the lookups below would fail.
    ASSERT_TRUE(store.Set("other'); DROP TABLE categories; --", first).HasSucceeded());

    EXPECT_EQ("loud", Bytes(store.Get("app", "volume")));
    EXPECT_TRUE(store.Get("never", "volume").WasNotFound());
    EXPECT_EQ("0.5", Bytes(store.Get("other'); DROP TABLE categories; --", "volume")));

    // "missing" was never stored, and deleting it along with "volume" still counts as success. The
    // same holds further down for a category that does not exist.
    const char* keys[] = {"volume", "missing"};
    EXPECT_TRUE(store.Delete("app", keys, 2).HasSucceeded());
    EXPECT_TRUE(store.Get("app", "volume").WasNotFound());
    EXPECT_EQ("Ada", Bytes(store.Get("app", "name")));
    EXPECT_TRUE(store.Delete("never", keys, 1).HasSucceeded());
    // A count of zero is refused even though the array itself is not null.
    EXPECT_STREQ("Preference key name array cannot be null or empty.",
                 store.Delete("app", keys, 0).GetMessage());
}

// Reads the format number from outside the store, or gives -1 if the file cannot be opened or
// yields no row. Opening read-only keeps the check from creating a missing file. The handle is
// closed after a failed open too, because SQLite usually supplies one even then.
long long UserVersion(const std::string& path)
{
    sqlite3* db = nullptr;
    long long version = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr);
        if (sqlite3_step(statement) == SQLITE_ROW)
        {
            version = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return version;
}

// A damaged file is moved aside (the rules are SqliteFile's, see its test)
// and the call that found it goes on with a new store.
TEST_F(PreferenceStoreTest, ADamagedFileIsMovedAsideAndReplaced)
{
    // 2048 bytes without SQLite's header, so the file is not recognised as a database.
    const std::string junk(2048, 'x');
    TempFolder::WriteFile(fPath, junk);
    {
        LinuxPreferenceStore store(fPath);
        PreferenceCollection values;
        values.SetValue("volume", PreferenceValue(1.0));
        OperationResult written = store.Set("app", values);
        EXPECT_TRUE(written.HasSucceeded()) << written.GetMessage();
        // The same store object carries on after the replacement; it need not be made again.
        EXPECT_EQ(PreferenceValue(1.0), store.Get("app", "volume").GetValue());
    }
    // The damaged bytes are kept exactly, and the new file carries the current format number, 1.
    EXPECT_EQ(junk, TempFolder::ReadFile(fPath + ".corrupt"));
    EXPECT_EQ(1, UserVersion(fPath));

    // A reader finds the damage as well, and then simply finds nothing.
    const std::string other(4096, 'y');
    // Length and letter differ from the first junk, so the last comparison proves that the second
    // damaged file took the place of the earlier ".corrupt" one.
    TempFolder::WriteFile(fPath, other);
    LinuxPreferenceStore store(fPath);
    EXPECT_TRUE(store.Get("app", "volume").WasNotFound());
    EXPECT_EQ(other, TempFolder::ReadFile(fPath + ".corrupt"));
}

TEST_F(PreferenceStoreTest, ANewerFormatIsRefusedAndLeftUntouched)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(fPath.c_str(), &db));
    // Format 2 is one above the 1 that the store writes itself.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "CREATE TABLE future (x); PRAGMA user_version = 2;",
                                      nullptr, nullptr, nullptr));
    sqlite3_close(db);
    // Taken after closing, when SQLite has finished writing, so any later difference comes from
    // the store.
    const std::string before = TempFolder::ReadFile(fPath);

    LinuxPreferenceStore store(fPath);
    const char* message =
        "Failed to access the preference store: it was written by a newer version.";
    // Reading is refused as well as writing and deleting, each with the same message, and the file
    // must come through all three calls byte for byte.
    EXPECT_STREQ(message, store.Get("app", "volume").GetMessage());
    PreferenceCollection values;
    values.SetValue("volume", PreferenceValue(1.0));
    EXPECT_STREQ(message, store.Set("app", values).GetMessage());
    const char* keys[] = {"volume"};
    EXPECT_STREQ(message, store.Delete("app", keys, 1).GetMessage());
    EXPECT_EQ(before, TempFolder::ReadFile(fPath));
    EXPECT_NE(0, access((fPath + ".corrupt").c_str(), F_OK));
}

TEST_F(PreferenceStoreTest, AStoreOfTodaysLayoutGetsItsFormatMark)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(fPath.c_str(), &db));
    // The user_version is not set and so stays 0. Category id 1 leads to the table preferences_1.
    // The casts matter: in SQLite a text never equals a blob, so names inserted as text would not
    // be found by a lookup with blobs.
    ASSERT_EQ(SQLITE_OK,
              sqlite3_exec(db,
                           "CREATE TABLE categories (id INTEGER PRIMARY KEY, name BLOB NOT NULL "
                           "UNIQUE); INSERT INTO categories VALUES (1, CAST('app' AS BLOB));"
                           "CREATE TABLE preferences_1 (key BLOB PRIMARY KEY NOT NULL, type "
                           "INTEGER NOT NULL, value);"
                           "INSERT INTO preferences_1 VALUES (CAST('lives' AS BLOB), 10, 3.0);",
                           nullptr, nullptr, nullptr));
    sqlite3_close(db);
    {
        LinuxPreferenceStore store(fPath);
        EXPECT_EQ(PreferenceValue(3.0), store.Get("app", "lives").GetValue());
    }
    // A mere read was enough to bring the mark from 0 to 1.
    EXPECT_EQ(1, UserVersion(fPath));
}

// One entry that cannot be stored (SQLite would keep NaN as NULL) undoes
// the whole call.
TEST_F(PreferenceStoreTest, AWriteIsAllOrNothing)
{
    LinuxPreferenceStore store(fPath);
    PreferenceCollection before;
    before.SetValue("a", PreferenceValue(1.0));
    before.SetValue("b", PreferenceValue("old"));
    ASSERT_TRUE(store.Set("app", before).HasSucceeded());

    // Infinity is refused too, although SQLite could store it. The second round starts from the
    // same contents as the first, because the failed call left nothing behind.
    for (double bad :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
    {
        // Whether entries are written in the order given (a, c, bad, b) or sorted (a, b, bad, c),
        // good ones come before the bad one. Without a rollback at least one of the checks below
        // would see a change.
        PreferenceCollection values;
        values.SetValue("a", PreferenceValue(2.0));
        values.SetValue("c", PreferenceValue(true));
        values.SetValue("bad", PreferenceValue(bad));
        values.SetValue("b", PreferenceValue("new"));
        EXPECT_STREQ("Failed to write all preferences to storage.",
                     store.Set("app", values).GetMessage());
        EXPECT_EQ(PreferenceValue(1.0), store.Get("app", "a").GetValue());
        EXPECT_EQ("old", Bytes(store.Get("app", "b")));
        EXPECT_TRUE(store.Get("app", "c").WasNotFound());
        EXPECT_TRUE(store.Get("app", "bad").WasNotFound());
    }
}

// Another process holding the store's lock makes a call fail soon, with the
// reason, instead of holding the frame; the next call after it lets go works.
TEST_F(PreferenceStoreTest, ALockedStoreFailsAndRecovers)
{
    LinuxPreferenceStore store(fPath);
    PreferenceCollection values;
    values.SetValue("a", PreferenceValue(1.0));
    // This first write creates the file and its tables, so the calls below meet only the lock and
    // no setup work.
    ASSERT_TRUE(store.Set("app", values).HasSucceeded());

    sqlite3* other = nullptr;
    // SQLite locks between connections, so a second one in this process stands in for another
    // program.
    ASSERT_EQ(SQLITE_OK, sqlite3_open(fPath.c_str(), &other));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr));
    OperationResult locked = store.Set("app", values);
    EXPECT_STREQ("Failed to access the preference store: database is locked.", locked.GetMessage());
    // Readers are not blocked by a writer in write-ahead-log mode.
    EXPECT_EQ(PreferenceValue(1.0), store.Get("app", "a").GetValue());
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr));
    sqlite3_close(other);
    // The same store object works again: a failed call does not leave it unusable.
    EXPECT_TRUE(store.Set("app", values).HasSucceeded());
}

TEST_F(PreferenceStoreTest, RowsOfUnknownKindAreReportedNotGuessed)
{
    LinuxPreferenceStore store(fPath);
    PreferenceCollection values;
    values.SetValue("a", PreferenceValue(true));
    ASSERT_TRUE(store.Set("app", values).HasSucceeded());
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(fPath.c_str(), &db));
    // Both rows go in behind the store's back, into the table of "app", its first category. Tag 42
    // is no type the store knows, and the message names SQLite's own type of the value. The row
    // called int8 holds 300, beyond the signed 8-bit limit of 127; it must fail and not come back
    // cut down to 44 (300 - 256).
    ASSERT_EQ(SQLITE_OK,
              sqlite3_exec(db,
                           "INSERT INTO preferences_1 VALUES (CAST('tag' AS BLOB), 42, 1);"
                           "INSERT INTO preferences_1 VALUES (CAST('int8' AS BLOB), 1, 300);",
                           nullptr, nullptr, nullptr));
    sqlite3_close(db);
    EXPECT_STREQ("Preference value was found, but it cannot be returned because it is of "
                 "unsupported type: integer",
                 store.Get("app", "tag").GetMessage());
    EXPECT_TRUE(store.Get("app", "int8").HasFailed());
}

TEST_F(PreferenceStoreTest, ThePlatformKeepsTheAppCategoryUnderItsHome)
{
    // Nothing in this test makes the home folder or "Application Support", so writing the first
    // preference has to.
    Qel::LinuxPlatform platform(fRoot.c_str(), (fRoot + "/home").c_str());
    PreferenceCollection values;
    values.SetValue("level", PreferenceValue(3.0));
    // Each result variable starts with an outcome other than the expected one, so a call that
    // forgot to fill it in would be noticed.
    OperationResult written = OperationResult::FailedWith("unset");
    ASSERT_TRUE(platform.SetPreferences("app", values, written));
    EXPECT_TRUE(written.HasSucceeded()) << written.GetMessage();
    EXPECT_EQ(0, access((fRoot + "/home/Application Support/.preferences.sqlite3").c_str(), F_OK));

    PreferenceLookupResult read = PreferenceLookupResult::kPreferenceNotFound;
    ASSERT_TRUE(platform.GetPreference("app", "level", read));
    EXPECT_EQ(PreferenceValue(3.0), read.GetValue());
    // Category names are case-sensitive. The return value is true even here: it says that the
    // platform answered, while the refusal is in the lookup result.
    ASSERT_TRUE(platform.GetPreference("App", "level", read));
    EXPECT_STREQ("Category name 'App' is not supported on this platform.", read.GetMessage());

    OperationResult deleted = OperationResult::kSucceeded;
    ASSERT_TRUE(platform.DeletePreferences("app", nullptr, 0, deleted));
    EXPECT_STREQ("Preference key name array cannot be null or empty.", deleted.GetMessage());
}

} // namespace
