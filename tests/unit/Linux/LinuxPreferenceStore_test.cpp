/*
 * Drives a SQLite-backed preference store against a real database file in a temporary directory
 * that each test gets for itself. Collections of typed values go in under a category name and come
 * back one key at a time as lookup results that tell success, failure and not found apart. Some
 * tests go past the store: one reads the file after its store object is gone, one fills it with
 * junk, one adds rows through a second SQLite connection. The last test reaches preferences
 * through the platform object, whose methods return a bool and put the outcome in a reference
 * argument.
 */
#include "Qel_LinuxPlatform.hpp"
#include "Qel_LinuxPreferenceStore.hpp"
#include "Qel_OperationResult.hpp"
#include "Qel_PreferenceCollection.hpp"
#include "Qel_PreferenceLookupResult.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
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
    void SetUp() override
    {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/korvel-prefs-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        fRoot = pattern;
        fPath = fRoot + "/prefs.sqlite3";
    }
    void TearDown() override
    {
        // If SetUp failed, fRoot is still empty and this runs rm on an empty name, which removes
        // nothing.
        std::string command = "rm -rf '" + fRoot + "'";
        (void)std::system(command.c_str());
    }

    std::string fRoot;
    std::string fPath;
};

// Dereferences without checking, so the lookup must have succeeded. Numbers come out as text too:
// a stored 0.5 gives "0.5".
std::string Bytes(const PreferenceLookupResult& result)
{
    return *result.GetValue().ToString().GetValue();
}

TEST_F(PreferenceStoreTest, ValuesKeepTheirTypeAcrossReopening)
{
    // The length is passed because the constructor would otherwise stop at the zero byte and hold
    // just "a".
    const std::string withZero("a\0b", 3);
    {
        // The block destroys this store before the second one opens the same path, so the values
        // read later come from the file and not from this object.
        LinuxPreferenceStore store(fPath);
        PreferenceCollection values;
        values.SetValue("flag", PreferenceValue(true));
        values.SetValue("small", PreferenceValue(std::int8_t(-7)));
        // SQLite integers are signed 64-bit and end at 9223372036854775807, so this value cannot
        // be kept as an ordinary positive integer.
        values.SetValue("big", PreferenceValue(std::numeric_limits<std::uint64_t>::max()));
        // Widened to double, 0.1f is about 0.1000000015 and differs from 0.1, so mixing up the two
        // precisions would show.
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
        // Checked apart from the value, so the test does not depend on how operator== treats
        // values of different types.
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
    second.SetValue("volume", PreferenceValue("loud"));
    // Set merges into the category: "volume" changes from a number to a string, while "name",
    // absent from this collection, must survive as "Ada".
    ASSERT_TRUE(store.Set("app", second).HasSucceeded());
    // The quote in this name would end a string literal if it were pasted into SQL text. The
    // lookups below succeed only if it is handled as plain data.
    ASSERT_TRUE(store.Set("other'); DROP TABLE categories; --", first).HasSucceeded());

    EXPECT_EQ("loud", Bytes(store.Get("app", "volume")));
    EXPECT_TRUE(store.Get("never", "volume").WasNotFound());
    EXPECT_EQ("0.5", Bytes(store.Get("other'); DROP TABLE categories; --", "volume")));

    // "missing" was never stored. Deleting it along with a real key still counts as success, as
    // does deleting from an unknown category.
    const char* keys[] = {"volume", "missing"};
    EXPECT_TRUE(store.Delete("app", keys, 2).HasSucceeded());
    EXPECT_TRUE(store.Get("app", "volume").WasNotFound());
    EXPECT_EQ("Ada", Bytes(store.Get("app", "name")));
    EXPECT_TRUE(store.Delete("never", keys, 1).HasSucceeded());
    EXPECT_STREQ("Preference key name array cannot be null or empty.",
                 store.Delete("app", keys, 0).GetMessage());
}

TEST_F(PreferenceStoreTest, ACorruptFileIsReportedAndLeftAlone)
{
    const std::string junk(4096, 'x');
    {
        // The block closes the stream, which flushes the junk to disk before the store opens the
        // file.
        std::ofstream out(fPath, std::ios::binary);
        out << junk;
    }
    LinuxPreferenceStore store(fPath);
    PreferenceLookupResult got = store.Get("app", "volume");
    EXPECT_TRUE(got.HasFailed());
    // Damage must not look like an absent key, or a caller would take it for a preference that was
    // never set.
    EXPECT_FALSE(got.WasNotFound());
    EXPECT_NE(std::string::npos, std::string(got.GetMessage()).find("not a database"))
        << got.GetMessage();
    PreferenceCollection values;
    values.SetValue("volume", PreferenceValue(1.0));
    EXPECT_TRUE(store.Set("app", values).HasFailed());

    std::ifstream in(fPath, std::ios::binary);
    EXPECT_EQ(junk, std::string(std::istreambuf_iterator<char>(in), {}));
}

TEST_F(PreferenceStoreTest, RowsOfUnknownKindAreReportedNotGuessed)
{
    LinuxPreferenceStore store(fPath);
    PreferenceCollection values;
    values.SetValue("a", PreferenceValue(true));
    ASSERT_TRUE(store.Set("app", values).HasSucceeded());
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(fPath.c_str(), &db));
    // SQLite does not treat text and blob as equal, so the keys are cast to blobs for Get to find
    // them. The 300 in the second row lies outside the int8 range of -128 to 127.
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
    Qel::LinuxPlatform platform(fRoot.c_str(), (fRoot + "/home").c_str());
    PreferenceCollection values;
    values.SetValue("level", PreferenceValue(3.0));
    // Each result starts as the opposite of what is expected, so a method that left it unwritten
    // would fail the checks.
    OperationResult written = OperationResult::FailedWith("unset");
    ASSERT_TRUE(platform.SetPreferences("app", values, written));
    EXPECT_TRUE(written.HasSucceeded()) << written.GetMessage();
    EXPECT_EQ(0, access((fRoot + "/home/Application Support/.preferences.sqlite3").c_str(), F_OK));

    PreferenceLookupResult read = PreferenceLookupResult::kPreferenceNotFound;
    ASSERT_TRUE(platform.GetPreference("app", "level", read));
    EXPECT_EQ(PreferenceValue(3.0), read.GetValue());
    // Category names are case-sensitive. The call still returns true, and the refusal is carried
    // by the result.
    ASSERT_TRUE(platform.GetPreference("App", "level", read));
    EXPECT_STREQ("Category name 'App' is not supported on this platform.", read.GetMessage());

    OperationResult deleted = OperationResult::kSucceeded;
    ASSERT_TRUE(platform.DeletePreferences("app", nullptr, 0, deleted));
    EXPECT_STREQ("Preference key name array cannot be null or empty.", deleted.GetMessage());
}

} // namespace
