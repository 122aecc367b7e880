/*
 * Checks which path the Linux platform object gives for each directory code, and what it answers
 * about system info, locale, Lua requests and services it does not offer. The path tests share a
 * fixture that builds a scratch tree on disk and a platform pointing into it, then compare
 * resolved paths with that tree. Several tests depend on folders the platform makes as a side
 * effect of resolving a path. The XDG and locale tests change the process environment and unset
 * those variables at the end, so nothing here may run in parallel threads.
 */
#include "Qel_String.hpp"
#include "app/Qel_LinuxPlatform.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using Qel::LinuxPlatform;
using Qel::MPlatform;

namespace
{

// mkdtemp replaces the X characters in place, so the pattern has to be a writable array and not a
// string literal. Failure gives an empty string, which SetUp turns into a fatal assertion.
std::string MakeTempDir()
{
    char pattern[] = "/tmp/korvel-platform-XXXXXX";
    const char* made = mkdtemp(pattern);
    return made ? made : "";
}

// Creates the file or truncates an old one, but makes no folders: the parent must already exist,
// and a failed open goes unreported. The stream closes on return, so the bytes can be seen by the
// next call.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// stat follows symbolic links, so a link to a folder counts as a folder. A missing path gives
// false.
bool IsDir(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Each test gets its own tree holding a game folder with main.lua and a plugins folder with
// only_in_plugins.lua. The home folder is named but not made, so that tests can see the platform
// create what it needs below it.
class LinuxPlatformPaths : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = MakeTempDir();
        ASSERT_FALSE(root.empty());
        game = root + "/mygame";
        home = root + "/home";
        plugins = root + "/plugins";
        ASSERT_EQ(0, mkdir(game.c_str(), 0755));
        ASSERT_EQ(0, mkdir(plugins.c_str(), 0755));
        WriteFile(game + "/main.lua", "print(1)\n");
        WriteFile(plugins + "/only_in_plugins.lua", "x");
        platform.reset(new LinuxPlatform(game.c_str(), home.c_str()));
        platform->SetPluginsDirectory(plugins.c_str());
    }

    void TearDown() override
    {
        // A recursive delete is used because the platform adds folders of its own during a test.
        // The quotes suffice since the path comes from the fixed pattern in MakeTempDir, whose
        // random part holds no quote.
        std::string command = "rm -rf '" + root + "'";
        ASSERT_EQ(0, std::system(command.c_str()));
    }

    std::string root, game, home, plugins;
    std::unique_ptr<LinuxPlatform> platform;
};

} // namespace

TEST_F(LinuxPlatformPaths, EveryDirectoryCodeResolvesUnderTheHomeFolder)
{
    struct Case
    {
        int dir;
        std::string expected; // relative to `home` unless it starts with '/'
    };
    // Five rows end in Documents: the plain and internal documents codes, virtual textures, and
    // the unknown codes 42 and -1. An unknown code is thus not an error but a fallback.
    const Case cases[] = {
        {MPlatform::kDocumentsDir, "Documents/a.txt"},
        {MPlatform::kTmpDir, "tmp/a.txt"},
        {MPlatform::kInternalDocumentsDir, "Documents/a.txt"},
        {MPlatform::kCachesDir, "Caches/a.txt"},
        {MPlatform::kSystemCachesDir, ".system/a.txt"},
        {MPlatform::kVirtualTexturesDir, "Documents/a.txt"},
        {MPlatform::kApplicationSupportDir, "Application Support/a.txt"},
        {42, "Documents/a.txt"},
        {-1, "Documents/a.txt"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dir);
        // Nothing ever writes a.txt, so getting a path back also shows that with flags 0 a
        // writable directory does not require the file to exist.
        std::string path = platform->ResolvePath("a.txt", c.dir, 0);
        EXPECT_EQ(home + "/" + c.expected, path);
        // The folder is there to write into.
        EXPECT_TRUE(IsDir(path.substr(0, path.rfind('/'))));
    }
    // The game folder and the plugins folder are read where they are.
    EXPECT_EQ(game + "/main.lua", platform->ResolvePath("main.lua", MPlatform::kResourceDir, 0));
    // x.lua does not exist in the game folder. The system resource code still answers with the
    // joined path, whereas kResourceDir would look for the file first.
    EXPECT_EQ(game + "/x.lua", platform->ResolvePath("x.lua", MPlatform::kSystemResourceDir, 0));
    EXPECT_EQ(plugins + "/p.so", platform->ResolvePath("p.so", MPlatform::kPluginsDir, 0));
    // No file name: the directory itself.
    EXPECT_EQ(game, platform->ResolvePath(nullptr, MPlatform::kResourceDir, 0));
    // A null name gives the directory without a trailing slash, so callers have to add the
    // separator themselves.
    EXPECT_EQ(home + "/Documents", platform->ResolvePath(nullptr, MPlatform::kDocumentsDir, 0));
    EXPECT_EQ(plugins, platform->ResolvePath(nullptr, MPlatform::kPluginsDir, 0));
}

// Pins the search order for kResourceDir: game folder, then engine folder, then plugins folder,
// with an empty string when none of them has the file.
TEST_F(LinuxPlatformPaths, ResourceLookupNeedsAnExistingFileAndFallsBackToEngineAndPlugins)
{
    const std::string engine = root + "/engine";
    ASSERT_EQ(0, mkdir(engine.c_str(), 0755));
    platform->SetEngineResourceDirectory(engine.c_str());
    WriteFile(engine + "/theme.png", "e");
    // The same name now exists in both the engine and the plugins folder, so the path returned
    // tells which of the two is searched first.
    WriteFile(engine + "/only_in_plugins.lua", "e");
    EXPECT_EQ(engine + "/theme.png",
              platform->ResolvePath("theme.png", MPlatform::kResourceDir, 0));
    // The engine's folder comes before the plugins folder.
    EXPECT_EQ(engine + "/only_in_plugins.lua",
              platform->ResolvePath("only_in_plugins.lua", MPlatform::kResourceDir, 0));
    // With the engine's copy gone, the same lookup has to move on to the plugins folder further
    // down.
    std::remove((engine + "/only_in_plugins.lua").c_str());

    // Unlike the writable directories, a missing resource is no path at all.
    EXPECT_EQ("", platform->ResolvePath("missing.png", MPlatform::kResourceDir, 0));
    EXPECT_NE("", platform->ResolvePath("missing.png", MPlatform::kDocumentsDir, 0));
    EXPECT_EQ(plugins + "/only_in_plugins.lua",
              platform->ResolvePath("only_in_plugins.lua", MPlatform::kResourceDir, 0));
    // The game folder wins over the plugins folder.
    WriteFile(plugins + "/main.lua", "y");
    EXPECT_EQ(game + "/main.lua", platform->ResolvePath("main.lua", MPlatform::kResourceDir, 0));
}

TEST_F(LinuxPlatformPaths, ExistenceFlagDropsMissingFiles)
{
    const int flags = MPlatform::kTestFileExists;
    // Besides giving nothing, this call has a side effect the test needs: it makes home/Documents.
    // WriteFile below creates no folders and would otherwise fail silently.
    EXPECT_EQ("", platform->ResolvePath("save.json", MPlatform::kDocumentsDir, flags));
    EXPECT_EQ("", platform->ResolvePath("x.lua", MPlatform::kSystemResourceDir, flags));
    WriteFile(home + "/Documents/save.json", "{}");
    EXPECT_EQ(home + "/Documents/save.json",
              platform->ResolvePath("save.json", MPlatform::kDocumentsDir, flags));
    // FileExists is true for a folder as well as for a regular file, and a null path is simply
    // false.
    EXPECT_TRUE(platform->FileExists((home + "/Documents").c_str()));
    EXPECT_FALSE(platform->FileExists(nullptr));
    EXPECT_FALSE(platform->FileExists((home + "/nope").c_str()));
}

// A name may contain dot segments as long as it never climbs above its directory. The accepted
// case "sub/../main.lua" comes back as plain main.lua although no folder "sub" exists, so the
// segments are resolved in the text and not by the file system.
TEST_F(LinuxPlatformPaths, NamesCannotLeaveTheirDirectory)
{
    // This file really exists one level above the game folder, so the empty answer for
    // "../secret.txt" there comes from the name being refused and not from a missing file.
    WriteFile(root + "/secret.txt", "s");
    // Counting depth shows why each one escapes: "a/../../secret.txt" goes 1, 0, -1, and in
    // "./../x" the dot adds nothing, so the next segment already reaches -1.
    const char* escaping[] = {"..", "../secret.txt", "a/../../secret.txt", "./../x"};
    const int dirs[] = {MPlatform::kResourceDir, MPlatform::kDocumentsDir,
                        MPlatform::kTmpDir,      MPlatform::kSystemResourceDir,
                        MPlatform::kCachesDir,   MPlatform::kSystemCachesDir,
                        MPlatform::kPluginsDir,  MPlatform::kApplicationSupportDir};
    for (const char* name : escaping)
    {
        for (int dir : dirs)
        {
            SCOPED_TRACE(std::string(name) + " in " + std::to_string(dir));
            EXPECT_EQ("", platform->ResolvePath(name, dir, 0));
        }
    }
    // Staying inside is fine, and an absolute name is taken below the folder.
    EXPECT_EQ(game + "/main.lua",
              platform->ResolvePath("sub/../main.lua", MPlatform::kResourceDir, 0));
    EXPECT_EQ(home + "/Documents/etc/passwd",
              platform->ResolvePath("/etc/passwd", MPlatform::kDocumentsDir, 0));
    // An empty name acts like a null one and gives the directory itself.
    EXPECT_EQ(game, platform->ResolvePath("", MPlatform::kResourceDir, 0));
}

TEST_F(LinuxPlatformPaths, CachesBlockedByAFileGiveNothing)
{
    // The fixture leaves home unmade, and this mkdir asserts that it still is: building the
    // platform must not create it.
    ASSERT_EQ(0, mkdir(home.c_str(), 0755));
    // A regular file takes the name the folder needs, so the folder cannot be made. With flags 0 a
    // missing file "a" would not matter, so the empty answer below comes from the folder alone.
    WriteFile(home + "/Caches", "not a folder");
    EXPECT_EQ("", platform->ResolvePath("a", MPlatform::kCachesDir, 0));
    // The other caches folder is unaffected.
    EXPECT_EQ(home + "/.system/a", platform->ResolvePath("a", MPlatform::kSystemCachesDir, 0));
}

// Unlike the unknown code 42, which falls back to Documents, these two codes give nothing until a
// path is set. Setting null takes the path away again.
TEST_F(LinuxPlatformPaths, Directories4And5ResolveOnlyOnceSet)
{
    EXPECT_EQ("", platform->ResolvePath("f", MPlatform::kDirectory4, 0));
    platform->SetDirectory4Path("/srv/four");
    platform->SetDirectory5Path("/srv/five");
    EXPECT_EQ("/srv/four/f", platform->ResolvePath("f", MPlatform::kDirectory4, 0));
    EXPECT_EQ("/srv/five/f", platform->ResolvePath("f", MPlatform::kDirectory5, 0));
    platform->SetDirectory4Path(nullptr);
    EXPECT_EQ("", platform->ResolvePath("f", MPlatform::kDirectory4, 0));
}

// Built without a home argument, the platform takes its roots from XDG_DATA_HOME and
// XDG_CACHE_HOME. The per-game folder is the last part of the game path, here "mygame", until
// SetGameName replaces it.
TEST_F(LinuxPlatformPaths, WithoutHomeTheXdgFoldersHoldAPerGameFolder)
{
    std::string data = root + "/xdg-data", cache = root + "/xdg-cache";
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    LinuxPlatform xdg(game.c_str());
    EXPECT_EQ(data + "/korvel/mygame/Documents/s",
              xdg.ResolvePath("s", MPlatform::kDocumentsDir, 0));
    EXPECT_EQ(data + "/korvel/mygame/Application Support/s",
              xdg.ResolvePath("s", MPlatform::kApplicationSupportDir, 0));
    EXPECT_EQ(cache + "/korvel/mygame/Caches/s", xdg.ResolvePath("s", MPlatform::kCachesDir, 0));
    // Temporary files go with the caches under the cache root, while Documents and Application
    // Support go under the data root.
    EXPECT_EQ(cache + "/korvel/mygame/tmp/s", xdg.ResolvePath("s", MPlatform::kTmpDir, 0));
    xdg.SetGameName("other");
    EXPECT_EQ(data + "/korvel/other/Documents", xdg.ResolvePath(nullptr, 1, 0));
    // A relative XDG value is to be ignored.
    setenv("XDG_DATA_HOME", "relative", 1);
    // Finding the first slash at position 0 means the root is an absolute path, whatever the
    // host's fallback folder is.
    EXPECT_EQ(0u, xdg.DataRoot().find('/'));
    // The environment belongs to the whole process, so a value left here would reach later tests
    // after the scratch tree has been deleted.
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CACHE_HOME");
}

TEST_F(LinuxPlatformPaths, ResourceSizesCompareAsWholeBytes)
{
    WriteFile(game + "/five.bin", "12345");
    EXPECT_TRUE(platform->ValidateResourceFile("five.bin", 5));
    EXPECT_FALSE(platform->ValidateResourceFile("five.bin", 4));
    EXPECT_FALSE(platform->ValidateResourceFile("five.bin", -5));
    EXPECT_FALSE(platform->ValidateResourceFile(nullptr, 5));
    // A missing file must not pass for an empty one, so even an expected size of 0 fails.
    EXPECT_FALSE(platform->ValidateResourceFile("none.bin", 0));
    // 2^24 + 1 bytes: as a float it would equal 2^24.
    std::string big = game + "/big.bin";
    WriteFile(big, "");
    // truncate needs the file to exist, hence the empty write before it. It extends the file to
    // 16777217 bytes without the test having to write them.
    ASSERT_EQ(0, truncate(big.c_str(), 16777217));
    EXPECT_TRUE(platform->ValidateResourceFile("big.bin", 16777217));
    EXPECT_FALSE(platform->ValidateResourceFile("big.bin", 16777216));
}

// The Lua route must apply the same size check and the same name rules as the direct calls, and
// leave the Lua stack as it found it.
TEST_F(LinuxPlatformPaths, RequestSystemValidatesResourceFilesFromALuaTable)
{
    WriteFile(game + "/five.bin", "12345");
    lua_State* L = luaL_newstate();
    struct Case
    {
        const char* options;
        bool expected;
    };
    // The row with "../mygame/five.bin" names the right file with the right size and is still
    // refused, because the name leaves the game folder on its way. A missing field or a value that
    // is not a table also gives false.
    const Case cases[] = {
        {"return {filename='five.bin', size=5}", true},
        {"return {filename='five.bin', size=6}", false},
        {"return {filename='five.bin', size=-1}", false},
        {"return {filename='five.bin'}", false},
        {"return {size=5}", false},
        {"return {filename='../mygame/five.bin', size=5}", false},
        {"return 'five.bin'", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.options);
        ASSERT_EQ(0, luaL_dostring(L, c.options));
        // The index -1 counts from the top of the stack, so it names something else as soon as the
        // callee pushes a value. The later call with index 1 covers the absolute form.
        EXPECT_EQ(c.expected, platform->RequestSystem(L, "validateResourceFile", -1));
        EXPECT_EQ(1, lua_gettop(L)); // nothing left behind
        lua_settop(L, 0);
    }
    luaL_dostring(L, "return {filename='five.bin', size=5}");
    EXPECT_FALSE(platform->RequestSystem(L, "openSettings", 1));
    // Ending the game is the one other action: it only raises the host's flag.
    EXPECT_FALSE(platform->IsExitRequested());
    // Index 0 stands for no options at all, which this action accepts.
    EXPECT_TRUE(platform->RequestSystem(L, "exitApplication", 0));
    EXPECT_TRUE(platform->IsExitRequested());
    lua_close(L);
}

TEST(LinuxPlatform, SystemInfoAnswersForThisHost)
{
    LinuxPlatform platform;
    lua_State* L = luaL_newstate();
    EXPECT_EQ(0, platform.PushSystemInfo(nullptr, "platform"));
    struct Case
    {
        const char* key;
        const char* expected; // null: nil
    };
    const Case cases[] = {
        {"platform", "linux"},    {"platformName", "Linux"}, {"environment", "device"},
        {"appVersionString", ""}, {"bundleID", nullptr},     {"noSuchKey", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        // The result is the number of values pushed. It is 1 even for an unknown key, which pushes
        // nil, and 0 only for the null state above.
        ASSERT_EQ(1, platform.PushSystemInfo(L, c.key));
        if (c.expected)
        {
            // The type is checked first because lua_tostring also converts numbers, and a number
            // would otherwise pass for a string.
            ASSERT_EQ(LUA_TSTRING, lua_type(L, -1));
            EXPECT_STREQ(c.expected, lua_tostring(L, -1));
        }
        else
        {
            EXPECT_TRUE(lua_isnil(L, -1));
        }
        lua_settop(L, 0);
    }
    // The device's texts come through too; the raw machine id never does.
    for (const char* key : {"name", "manufacturer", "model", "architectureInfo"})
    {
        // These texts differ from host to host, so only their type is checked.
        ASSERT_EQ(1, platform.PushSystemInfo(L, key));
        EXPECT_EQ(LUA_TSTRING, lua_type(L, -1)) << key;
        lua_settop(L, 0);
    }
    ASSERT_EQ(1, platform.PushSystemInfo(L, "udid"));
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_settop(L, 0);
    ASSERT_EQ(1, platform.PushSystemInfo(L, "darkMode"));
    EXPECT_EQ(LUA_TBOOLEAN, lua_type(L, -1));
    lua_close(L);
}

TEST(LinuxPlatform, UnservedOperationsAnswerNothing)
{
    LinuxPlatform platform;
    EXPECT_EQ(nullptr, platform.CreateBitmap(nullptr, false));
    // A bare null would not say which overload is meant; the cast picks the one taking a C string.
    EXPECT_EQ(nullptr, platform.CreateFont(static_cast<const char*>(nullptr), 12.0f));
    EXPECT_EQ(nullptr, platform.CreateScreenSurface());
    EXPECT_EQ(MPlatform::kCanOpenURLUndecidable, platform.CanOpenURL(nullptr));
    EXPECT_FALSE(platform.CanShowPopup("mail"));
    EXPECT_EQ(0, platform.GetStatusBarMode());
    // GetDevice returns a reference, and two calls must name the same object.
    EXPECT_EQ(&platform.GetDevice(), &platform.GetDevice());
    EXPECT_NE(nullptr, platform.GetAllocator());
}

TEST_F(LinuxPlatformPaths, PathForFileFillsAnEngineString)
{
    // Calling through the base type checks the interface the engine uses rather than the Linux
    // class's own ResolvePath.
    const MPlatform& generic = *platform;
    Qel::String result("left over");
    generic.PathForFile("main.lua", MPlatform::kResourceDir, 0, result);
    EXPECT_EQ(game + "/main.lua", result.GetString());
    // An unresolved path empties what the string held.
    generic.PathForFile("missing.lua", MPlatform::kResourceDir, 0, result);
    // An emptied string answers a null pointer, not "".
    EXPECT_EQ(nullptr, result.GetString());
    generic.PathForFile(nullptr, MPlatform::kSystemResourceDir, 0, result);
    EXPECT_EQ(game, result.GetString());
}

TEST(LinuxPlatform, LocaleAnswersFollowTheEnvironment)
{
    struct Case
    {
        const char* lcAll;
        const char* lang;
        const char* language; // LANGUAGE
        const char* identifier;
        const char* localeLanguage;
        const char* country; // null: none
        const char* uiLanguage;
    };
    // LC_ALL wins over LANG, and an encoding or modifier such as ".UTF-8@euro" is cut off. "C",
    // "POSIX" and empty values become en_US. LANGUAGE changes only the UI language, by its first
    // entry: "fr:de" gives "fr" while the identifier stays de_AT.
    const Case cases[] = {
        {nullptr, "de_AT.UTF-8", nullptr, "de_AT", "de", "AT", "de-AT"},
        {"de_CH.UTF-8@euro", "fr_FR", nullptr, "de_CH", "de", "CH", "de-CH"},
        {nullptr, "C", nullptr, "en_US", "en", "US", "en-US"},
        {nullptr, "POSIX", nullptr, "en_US", "en", "US", "en-US"},
        {"", "", nullptr, "en_US", "en", "US", "en-US"},
        {nullptr, "de_AT.UTF-8", "fr:de", "de_AT", "de", "AT", "fr"},
        {nullptr, "en_GB.UTF-8", "pt_BR.UTF-8:en", "en_GB", "en", "GB", "pt-BR"},
        {nullptr, "zh_TW.UTF-8", nullptr, "zh_TW", "zh", "TW", "zh-TW"},
        {nullptr, "eo", nullptr, "eo", "eo", nullptr, "eo"},
    };
    // One platform serves all rows, so its answers have to follow the environment at each call; a
    // value kept from the first row would fail the second.
    LinuxPlatform platform;
    lua_State* L = luaL_newstate();
    auto set = [](const char* name, const char* value)
    { value ? setenv(name, value, 1) : unsetenv(name); };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lang);
        set("LC_ALL", c.lcAll);
        // Cleared so that a setting from the machine running the test cannot override LANG.
        unsetenv("LC_MESSAGES");
        set("LANG", c.lang);
        set("LANGUAGE", c.language);
        Qel::String value;
        platform.GetPreference(MPlatform::kLocaleIdentifier, value);
        EXPECT_STREQ(c.identifier, value.GetString());
        platform.GetPreference(MPlatform::kLocaleLanguage, value);
        EXPECT_STREQ(c.localeLanguage, value.GetString());
        platform.GetPreference(MPlatform::kLocaleCountry, value);
        // EXPECT_STREQ treats two null pointers as equal but null and "" as different, so the "eo"
        // row demands no country at all, not an empty one.
        EXPECT_STREQ(c.country, value.GetString());
        platform.GetPreference(MPlatform::kUILanguage, value);
        EXPECT_STREQ(c.uiLanguage, value.GetString());
        // Two pushes in a row leave the country at -2 and the language at -1. The language code
        // here is the UI language, so it follows LANGUAGE too.
        platform.PushSystemInfo(L, "isoCountryCode");
        platform.PushSystemInfo(L, "isoLanguageCode");
        EXPECT_STREQ(c.uiLanguage, lua_tostring(L, -1));
        EXPECT_STREQ(c.country, lua_tostring(L, -2));
        lua_settop(L, 0);
    }
    lua_close(L);
    unsetenv("LC_ALL");
    unsetenv("LANGUAGE");
    unsetenv("LANG");
}
