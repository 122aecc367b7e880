/*
 * Builds small archives in memory, writes them to temporary files and checks what the archive
 * reader lists, loads and reports. ArchiveBytes supplies sound layouts, which the tests damage at
 * known byte offsets before TempFile puts them on disk. LoadAndRun then opens a new Lua state per
 * call and folds the outcome into one prefixed string, so a test can compare success and failure
 * alike. The last test instead keeps one state throughout, because the installed loader and the
 * resources it runs must share it.
 */
#include "ArchiveTestSupport.hpp"
#include "Qel_Archive.hpp"
#include "Qel_LuaChunk.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{

// Keeps the file on disk for as long as the object lives. The tests declare it before the Archive
// that reads it, so the archive is destroyed first and the file is unlinked afterwards.
class TempFile
{
public:
    explicit TempFile(const std::string& bytes)
    {
        // mkstemp overwrites the X characters in place, so this must be a writable array, and the
        // path can be copied only after the call.
        char name[] = "/tmp/korvel-archive-test-XXXXXX";
        int fd = mkstemp(name);
        fPath = name;
        if (fd >= 0)
        {
            EXPECT_EQ((ssize_t)bytes.size(), write(fd, bytes.data(), bytes.size()));
            close(fd);
        }
    }
    ~TempFile() { unlink(fPath.c_str()); }
    const char* Path() const { return fPath.c_str(); }

private:
    std::string fPath;
};

struct LuaState
{
    LuaState() : L(luaL_newstate()) { luaL_openlibs(L); }
    ~LuaState() { lua_close(L); }
    lua_State* L;
};

// The dumped bytes are copied into out before lua goes out of scope, so the chunk outlives the
// state that compiled it.
std::string Chunk(const char* source, const char* name)
{
    LuaState lua;
    luaL_loadbuffer(lua.L, source, std::strlen(source), name);
    std::string out;
    Qel::DumpChunk(lua.L, out, nullptr);
    return out;
}

// Loads name and reports "ok:<first result>" or "error:<message>".
std::string LoadAndRun(const Qel::Archive& archive, const char* name)
{
    LuaState lua;
    int top = lua_gettop(lua.L);
    int status = archive.LoadResource(lua.L, name);
    // LoadResource leaves either the loaded function or an error message, so the stack grows by
    // one on both paths. The code below relies on this when it reads index -1.
    EXPECT_EQ(top + 1, lua_gettop(lua.L)) << "always exactly one value pushed";
    if (status != 0)
    {
        // The std::string copies the message before the destructor of lua closes the state that
        // owns the text.
        return std::string("error:") + lua_tostring(lua.L, -1);
    }
    if (lua_pcall(lua.L, 0, 1, 0) != 0)
    {
        // A third prefix keeps a chunk that loaded but failed while running apart from one that
        // did not load.
        return std::string("runerror:") + lua_tostring(lua.L, -1);
    }
    // lua_tostring gives null for nil, booleans and tables, and appending a null pointer to a
    // std::string is undefined, hence the fallback.
    return std::string("ok:") + (lua_tostring(lua.L, -1) ? lua_tostring(lua.L, -1) : "nil");
}

} // namespace

TEST(Archive, ReadsTheTwoFileExampleLayout)
{
    // The writer's layout for "config.lu" (10 bytes) and "main.lu" (5 bytes).
    std::string bytes = ArchiveBytes::Make({{"config.lu", "0123456789"}, {"main.lu", "abcde"}});
    // Header 12, index 4 + 24 + 20 = 48, data records 12 + 12 and 12 + 8, closing record 8: 112 in
    // all. The first data record therefore starts at 12 + 48 = 60 and the second at 60 + 24 = 84.
    ASSERT_EQ(112u, bytes.size());
    TempFile file(bytes);
    Qel::Archive archive(nullptr, file.Path());
    ASSERT_EQ(2u, archive.Count());
    EXPECT_STREQ("config.lu", archive.EntryAt(0).name);
    EXPECT_EQ(60u, archive.EntryAt(0).offset);
    EXPECT_STREQ("main.lu", archive.EntryAt(1).name);
    EXPECT_EQ(84u, archive.EntryAt(1).offset);
}

TEST(Archive, LoadsChunksAndReportsMissingOrCorruptResources)
{
    std::string ok = Chunk("return 'first'", "@main.lua");
    std::string bytes = ArchiveBytes::Make({{"main.lu", ok},
                                            {"main.lu", Chunk("return 'second'", "@main.lua")},
                                            {"src.lu", "return 'text'"},
                                            {"bad.lu", "return +"},
                                            {"gone.lu", "x"}});
    // Point gone.lu's entry past the end of the file.
    size_t at = bytes.find("gone.lu") - 8;
    // An index entry holds its offset and its name length, four bytes each, just before the name,
    // so the offset starts 8 bytes ahead of it. Only the lowest byte of that offset changes here.
    bytes[at] = '\xF0';
    TempFile file(bytes);
    Qel::Archive archive(nullptr, file.Path());

    EXPECT_EQ("ok:first", LoadAndRun(archive, "main.lu")); // the first of equal names wins
    EXPECT_EQ("ok:text", LoadAndRun(archive, "src.lu"));
    // The resource name reaches Lua without a leading '@', so Lua quotes it as a source string in
    // the message instead of showing it as a file name.
    EXPECT_EQ("error:[string \"bad.lu\"]:1: unexpected symbol near '+'",
              LoadAndRun(archive, "bad.lu"));
    EXPECT_EQ("error:archive is corrupted. could not resolve resource (gone.lu)",
              LoadAndRun(archive, "gone.lu"));
    EXPECT_EQ("error:resource (other.lu) does not exist in archive",
              LoadAndRun(archive, "other.lu"));
    // "main.l" is a prefix of a stored name, which shows that lookup compares whole names.
    EXPECT_EQ("error:resource (main.l) does not exist in archive", LoadAndRun(archive, "main.l"));
}

TEST(Archive, MissingOrForeignFilesHaveNoEntriesAndStillReport)
{
    TempFile magicOnly(std::string("kpz\x01", 4));
    TempFile text("print('not an archive')");
    // The three paths cover a file that cannot be opened, one that ends right after the magic, and
    // one without the magic. They all give the same message as a name absent from a sound archive.
    for (const char* path : {"/nonexistent/resource.korvel-archive", magicOnly.Path(), text.Path()})
    {
        Qel::Archive archive(nullptr, path);
        EXPECT_EQ(0u, archive.Count()) << path;
        EXPECT_EQ("error:resource (main.lu) does not exist in archive",
                  LoadAndRun(archive, "main.lu"))
            << path;
    }
}

TEST(Archive, DamagedFilesAreReadOnlyAsFarAsTheyAreSound)
{
    std::string good = ArchiveBytes::Make({{"config.lu", "return 'c'"}, {"main.lu", "return 'm'"}});
    // Returns a damaged copy and leaves good intact for the next case. Useful offsets in good are
    // 4 for the first record's type, 8 for the index length, 12 for the count, and 24 and 48 for
    // the two name lengths.
    auto withU32 = [&](size_t at, uint32_t v)
    {
        std::string s = good;
        std::memcpy(&s[at], &v, 4);
        return s;
    };
    // The expected count is the number of entries that precede the damage: a bad second entry
    // leaves 1, a bad first leaves 0. A name length of 12 at offset 24 puts the terminator at 28 +
    // 12 = 40, where the next entry's type byte is 1 and not zero.
    struct Case
    {
        const char* what;
        std::string bytes;
        uint64_t entries;
    } cases[] = {
        {"wrong magic", withU32(0, 0x027A706B), 0},
        {"first record not an index", withU32(4, 2), 0},
        {"index length past the end", withU32(8, 0x7FFFFFF0), 2},
        {"huge count", withU32(12, 0xFFFFFFFF), 2},
        {"count one too many", withU32(12, 3), 2},
        {"second name length past its record", withU32(48, 1000), 1},
        {"first name without terminator", withU32(24, 12), 0},
        {"cut inside the index", good.substr(0, 30), 0},
    };
    for (const Case& c : cases)
    {
        TempFile file(c.bytes);
        Qel::Archive archive(nullptr, file.Path());
        EXPECT_EQ(c.entries, archive.Count()) << c.what;
    }
    // Every truncation: never a read past the end, and a sound main.lu still loads.
    for (size_t n = 0; n <= good.size(); ++n)
    {
        TempFile file(good.substr(0, n));
        Qel::Archive archive(nullptr, file.Path());
        std::string result = LoadAndRun(archive, "main.lu");
        // Both results are allowed because a cut inside the closing record leaves main.lu whole. A
        // "runerror:" result would fail, as a partly read resource must not get as far as running.
        EXPECT_TRUE(result == "ok:m" || result.rfind("error:", 0) == 0) << n << " " << result;
    }
    // A data record whose inner size is larger than the record.
    std::string inner = good;
    // Header 12, count 4, index entries 24 and 20 give 60, the start of config.lu's data record.
    // Its inner size lies 8 bytes further on, after the type and the record length; it becomes 100
    // although the record holds only 12 padded bytes.
    size_t dataAt = 12 + 4 + 24 + 20;
    inner[dataAt + 8] = 100;
    TempFile file(inner);
    Qel::Archive archive(nullptr, file.Path());
    EXPECT_EQ("error:archive is corrupted. could not resolve resource (config.lu)",
              LoadAndRun(archive, "config.lu"));
    // Damage in one data record must not stop another from loading.
    EXPECT_EQ("ok:m", LoadAndRun(archive, "main.lu"));
}

TEST(Archive, RequireFindsModulesAndDoResourcePassesArguments)
{
    // require passes the module name to the chunk as its vararg, so the name field becomes 'a.b'.
    // The dot stays in the resource name and is not turned into a directory separator.
    std::string bytes = ArchiveBytes::Make(
        {{"a.b.lu", Chunk("return {name = ...}", "@a.b.lua")},
         {"main.lu", Chunk("result = require('a.b').name .. ':' .. tostring(...)", "@main.lua")}});
    TempFile file(bytes);
    Qel::Archive archive(nullptr, file.Path());
    // Declared after archive, so the state holding the installed loader is closed before the
    // archive is destroyed.
    LuaState lua;
    archive.InstallLoader(lua.L);
    // The argument has to be on the stack before DoResource, whose last parameter says how many
    // values there belong to the call.
    lua_pushstring(lua.L, "argument");
    ASSERT_EQ(0, archive.DoResource(lua.L, "main.lu", 1)) << lua_tostring(lua.L, -1);
    lua_getglobal(lua.L, "result");
    EXPECT_STREQ("a.b:argument", lua_tostring(lua.L, -1));
    lua_settop(lua.L, 0);

    ASSERT_NE(0, luaL_dostring(lua.L, "require('foo')"));
    // require joins the reports of all its searchers into one message, so the test looks for this
    // archive's part within it. The leading newline and tab keep that part on a line of its own.
    EXPECT_NE(nullptr, std::strstr(lua_tostring(lua.L, -1),
                                   "\n\tresource (foo.lu) does not exist in archive"))
        << lua_tostring(lua.L, -1);
    lua_settop(lua.L, 0);

    EXPECT_EQ(Qel::Archive::kFileError, archive.DoResource(lua.L, "config.lu", 0));
    EXPECT_STREQ("resource (config.lu) does not exist in archive", lua_tostring(lua.L, -1));
}
