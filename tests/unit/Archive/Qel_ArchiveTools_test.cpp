/*
 * Tests the archive create, list and extract functions and the archive and compile command lines
 * on real files. Each test gets its own temporary folder, writes its inputs there, runs a tool,
 * and then checks the return code, the captured output and the files left behind. Archives are
 * compared byte for byte with ones built by ArchiveBytes::Make, or cut and patched at fixed
 * offsets, so many of the numbers depend on the layout of the format. Failure cases also check
 * that existing files are unchanged and that no extra files appear.
 */
#include "../../tools/Qel_Tools.hpp"
#include "ArchiveTestSupport.hpp"
#include "Qel_ArchiveTools.hpp"
#include "Qel_LuaChunk.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

class ArchiveToolsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/korvel-tools-test-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(name));
        fRoot = name;
    }
    // rm removes symbolic links without following them, so the links some tests make do not lead
    // it elsewhere.
    void TearDown() override { std::system(("rm -rf '" + fRoot + "'").c_str()); }

    std::string Path(const std::string& relative) const { return fRoot + "/" + relative; }
    // Makes the parent folders, replaces any file already there and returns the full path. The
    // stream is a temporary, so it is flushed and closed before the return and a tool can read the
    // file at once.
    std::string Write(const std::string& relative, const std::string& bytes)
    {
        std::string path = Path(relative);
        size_t slash = path.rfind('/');
        std::system(("mkdir -p '" + path.substr(0, slash) + "'").c_str());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // A file that cannot be opened reads as an empty string, so a missing output shows up as a
    // mismatch with the expected text.
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Sorted, since readdir gives no fixed order. Hidden files are included, and a folder that
    // cannot be opened gives an empty list.
    std::vector<std::string> Listing(const std::string& dir) const
    {
        std::vector<std::string> names;
        if (DIR* d = opendir(dir.c_str()))
        {
            while (dirent* e = readdir(d))
            {
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                {
                    names.push_back(e->d_name);
                }
            }
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    // The pointers borrow from the strings in files, which is taken by value and so stays alive
    // until the call has returned.
    int Create(const std::string& archive, std::vector<std::string> files)
    {
        std::vector<const char*> paths;
        for (const std::string& f : files)
        {
            paths.push_back(f.c_str());
        }
        return Qel_ArchiveCreate(archive.c_str(), (int)paths.size(), paths.data());
    }

    std::string fRoot;
};

} // namespace

TEST_F(ArchiveToolsTest, CreateListAndExtractTheTwoFileExample)
{
    std::string config = Write("a/config.lu", "0123456789");
    std::string main = Write("b/main.lu", "abcde");
    ASSERT_EQ(0, Create(Path("x.zpk"), {config, main}));
    std::string bytes = Read(Path("x.zpk"));
    // 12 bytes up to the entry count, a 48-byte index, data records of 24 and 20 bytes, and 8 for
    // the end record make 112. The index is 4 for the count, 24 for config.lu (12 plus its name
    // padded to 12) and 20 for main.lu (12 plus 8).
    EXPECT_EQ(112u, bytes.size());
    EXPECT_EQ(ArchiveBytes::Make({{"config.lu", "0123456789"}, {"main.lu", "abcde"}}), bytes);

    // A 3-character name takes 4 bytes with its terminator, a 4-character one 8.
    ASSERT_EQ(0, Create(Path("n.zpk"), {Write("abc", "1"), Write("abcd", "2")}));
    std::string names = Read(Path("n.zpk"));
    // The lengths are given explicitly because the strings contain zero bytes. The first entry
    // starts at 16 and its name at 28; the entry takes 16 bytes, so the second starts at 32 and
    // its name at 44.
    EXPECT_EQ(std::string("\x28\0\0\0", 4), names.substr(8, 4)) << "index length 4 + 16 + 20";
    EXPECT_EQ(std::string("abc\0", 4), names.substr(28, 4));
    EXPECT_EQ(std::string("abcd\0\0\0\0", 8), names.substr(44, 8));

    testing::internal::CaptureStdout();
    EXPECT_EQ(0, Qel_ArchiveList(Path("x.zpk").c_str()));
    EXPECT_EQ("     10 config.lu\n      5 main.lu\n", testing::internal::GetCapturedStdout());

    mkdir(Path("out").c_str(), 0700);
    int written = 0;
    EXPECT_EQ(0, Qel_ArchiveExtract(Path("out").c_str(), Path("x.zpk").c_str(), &written));
    EXPECT_EQ(2, written);
    EXPECT_EQ("0123456789", Read(Path("out/config.lu")));
    EXPECT_EQ("abcde", Read(Path("out/main.lu")));
    struct stat info;
    ASSERT_EQ(0, stat(Path("out/main.lu").c_str(), &info));
    // The mask drops the file type bits and leaves the permissions: only the owner may read or
    // write an extracted file.
    EXPECT_EQ(0600u, info.st_mode & 07777);
}

TEST_F(ArchiveToolsTest, ExtractWritesOnlyPlainNamesInsideTheDirectoryOnce)
{
    // Five names that must be refused, one name that occurs twice, and one that is already a
    // symbolic link in the output folder.
    std::string archive = Write("x.zpk", ArchiveBytes::Make({{"", "empty"},
                                                             {".", "dot"},
                                                             {"..", "dotdot"},
                                                             {"x/y", "slash"},
                                                             {"../z", "escape"},
                                                             {"ok.lu", "first"},
                                                             {"ok.lu", "second"},
                                                             {"link.lu", "through"}}));
    mkdir(Path("out").c_str(), 0700);
    // The link's target does not exist. If extraction followed the link, a new file "victim" would
    // appear in fRoot and the listing below would show it.
    ASSERT_EQ(0, symlink(Path("victim").c_str(), Path("out/link.lu").c_str()));
    testing::internal::CaptureStderr();
    // Returns 1 because some entries failed, yet ok.lu is still written: a refused entry does not
    // stop the rest.
    EXPECT_EQ(1, Qel_ArchiveExtract(Path("out").c_str(), archive.c_str()));
    std::string err = testing::internal::GetCapturedStderr();
    // The quotes are part of the search, so '.' cannot be satisfied by the message for '..'.
    for (const char* name : {"''", "'.'", "'..'", "'x/y'", "'../z'"})
    {
        EXPECT_NE(std::string::npos,
                  err.find(std::string("zpk: refusing to extract entry ") + name))
            << name << "\n"
            << err;
    }
    EXPECT_NE(std::string::npos, err.find("zpk: cannot open '" + Path("out/link.lu")));
    // The second entry with the same name does not overwrite the first.
    EXPECT_EQ("first", Read(Path("out/ok.lu")));
    // Also catches "../z", which would land here as a file named z.
    EXPECT_EQ((std::vector<std::string>{"out", "x.zpk"}), Listing(fRoot));
    EXPECT_EQ((std::vector<std::string>{"link.lu", "ok.lu"}), Listing(Path("out")));
}

TEST_F(ArchiveToolsTest, CreateRefusesBadInputAndLeavesTheTargetAlone)
{
    std::string one = Write("a/x.lu", "one");
    std::string two = Write("b/x.lu", "two");
    Write("dir/file", "");
    std::string notArchive = Write("notes.txt", "precious notes");
    std::string damaged = Path("damaged.zpk");
    ASSERT_EQ(0, Create(damaged, {one}));
    // The index is whole; the data record it points at runs past the end.
    const std::string cut = Read(damaged).substr(0, 40);
    // For one file named x.lu the index ends at byte 36 (12 + 4 + 20), so a cut at 40 keeps it
    // whole and leaves only 4 bytes of the data record.
    Write("damaged.zpk", cut);
    struct Case
    {
        const char* what;
        std::string target;
        std::vector<std::string> files;
        const char* message;
    } cases[] = {
        {"missing file", Path("t.zpk"), {one, Path("nope.lu")}, "zpk: cannot stat file '"},
        {"directory", Path("t.zpk"), {one, Path("dir")}, "zpk: cannot open '"},
        {"same base name", Path("t.zpk"), {one, two}, "zpk: more than one file is named 'x.lu'"},
        {"not an archive", notArchive, {one}, "zpk: file '"},
        {"no such folder", Path("none/t.zpk"), {one}, "zpk: cannot open archive '"},
        {"damaged archive", damaged, {two}, "zpk: "},
    };
    for (const Case& c : cases)
    {
        testing::internal::CaptureStderr();
        // Several cases put a good file first, so a failure at the second one must still leave no
        // t.zpk; the listing at the end checks this.
        EXPECT_NE(0, Create(c.target, c.files)) << c.what;
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(0u, err.find(c.message)) << c.what << ": " << err;
        // Every line of a failure says where it comes from.
        for (size_t line = 0; line < err.size(); line = err.find('\n', line) + 1)
        {
            EXPECT_EQ(0u, err.compare(line, 5, "zpk: ")) << c.what << ": " << err;
            // Without this stop, find would return npos for a last line with no newline, and npos
            // + 1 wraps to 0, which would start the loop over for ever.
            if (err.find('\n', line) == std::string::npos)
            {
                break;
            }
        }
    }
    EXPECT_EQ("precious notes", Read(notArchive));
    EXPECT_EQ(cut, Read(damaged));
    EXPECT_EQ((std::vector<std::string>{"a", "b", "damaged.zpk", "dir", "notes.txt"}),
              Listing(fRoot));
}

TEST_F(ArchiveToolsTest, CreateOverAnArchiveReplacesByNameAndKeepsTheRest)
{
    std::string target = Path("t.zpk");
    ASSERT_EQ(0, Create(target, {Write("a/x.lu", "old x"), Write("a/y.lu", "y")}));
    ASSERT_EQ(0, Create(target, {Write("b/x.lu", "new x!"), Write("b/z.lu", "z")}));
    // Comparing whole archives checks the order of the entries as well: the replaced x.lu stays
    // ahead of y.lu, and z.lu comes last.
    EXPECT_EQ(ArchiveBytes::Make({{"x.lu", "new x!"}, {"y.lu", "y"}, {"z.lu", "z"}}), Read(target));

    // A damaged archive is not rewritten from the part that could be read.
    std::string damaged = Read(target).substr(0, 70);
    Write("t.zpk", damaged);
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, Create(target, {Path("b/z.lu")}));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(damaged, Read(target));
}

TEST_F(ArchiveToolsTest, DamagedArchivesAreReportedNeverOverread)
{
    std::string good =
        ArchiveBytes::Make({{"config.lu", "return 'c'"}, {"main.lu", "return 'main'"}});
    mkdir(Path("out").c_str(), 0700);
    // Tries each proper prefix, from the empty file up to one byte short.
    for (size_t n = 0; n < good.size(); ++n)
    {
        std::string archive = Write("cut.zpk", good.substr(0, n));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int listed = Qel_ArchiveList(archive.c_str());
        // The output folder is shared by all rounds, so the later whole archives are extracted
        // over files that are already there and must still return 0.
        int extracted = Qel_ArchiveExtract(Path("out").c_str(), archive.c_str());
        testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        // The end record is not needed to read every entry.
        bool whole = n >= good.size() - 8;
        EXPECT_EQ(whole ? 0 : 1, listed) << n << " " << err;
        EXPECT_EQ(whole ? 0 : 1, extracted) << n;
        EXPECT_EQ(whole ? std::string::npos : 0u, err.find("zpk: ")) << n;
    }
    // An inner size larger than its record: reported, the other entry still listed.
    std::string inner = good;
    // Data starts at 60 and the inner size is 8 bytes into the record. Changing its low byte turns
    // 10 into 240, far more than the record holds, while the record's own length stays right and
    // the next entry can still be found.
    inner[60 + 8] = (char)0xF0;
    std::string archive = Write("inner.zpk", inner);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, Qel_ArchiveList(archive.c_str()));
    EXPECT_EQ("     13 main.lu\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ("zpk: archive '" + archive +
                  "' is corrupted. could not resolve resource (config.lu)\n",
              testing::internal::GetCapturedStderr());
}

TEST_F(ArchiveToolsTest, CommandLineUsageAndCompile)
{
    const char* bad[][4] = {{"create"}, {"list"}, {"list", "a", "b"}, {"extract", "a"}, {"frob"}};
    for (auto& args : bad)
    {
        int argc = 0;
        // Places without an initializer are null, so the count stops after the arguments given.
        while (argc < 4 && args[argc])
        {
            ++argc;
        }
        testing::internal::CaptureStderr();
        // Wrong usage returns 2, while an operation that fails returns 1; the compile checks below
        // keep the same distinction.
        EXPECT_EQ(2, Qel::ArchiveToolMain(argc, const_cast<char**>(args))) << args[0];
        EXPECT_EQ(0u, testing::internal::GetCapturedStderr().find("usage: korvel archive"));
    }

    std::string src = Write("src/main.lua", "print('hi')\n");
    std::string broken = Write("src/broken.lua", "print(\n");
    mkdir(Path("out").c_str(), 0700);
    std::string out = Path("out");
    const char* ok[] = {src.c_str(), "-o", out.c_str()};
    EXPECT_EQ(0, Qel::CompileToolMain(3, const_cast<char**>(ok)));
    // The explicit length of 12 is needed because the bytes include zeros.
    EXPECT_EQ(std::string("\x1B\x4C\x75\x61\x51\x00\x01\x04\x04\x04\x08\x00", 12),
              Read(Path("out/main.lu")).substr(0, 12));

    const char* fails[] = {broken.c_str(), "-o", out.c_str()};
    testing::internal::CaptureStderr();
    EXPECT_EQ(1, Qel::CompileToolMain(3, const_cast<char**>(fails)));
    EXPECT_EQ("korvel compile: broken.lua:2: unexpected symbol near '<eof>'\n",
              testing::internal::GetCapturedStderr());
    // The failed compile leaves no broken.lu and does not disturb the earlier main.lu.
    EXPECT_EQ((std::vector<std::string>{"main.lu"}), Listing(out));

    const char* noOut[] = {src.c_str()};
    testing::internal::CaptureStderr();
    EXPECT_EQ(2, Qel::CompileToolMain(1, const_cast<char**>(noOut)));
    testing::internal::GetCapturedStderr();
}

TEST_F(ArchiveToolsTest, CompileAFolderNamesModulesAsRequireDoesAndMakesTheOutputFolder)
{
    Write("game/main.lua", "require('scenes.menu')\n");
    Write("game/scenes/menu.lua", "error('here')\n");
    Write("game/.hidden/skip.lua", "x = 1\n");
    Write("game/art/readme.txt", "not Lua\n");
    // This link points back to the folder being compiled. Following it would add names such as
    // scenes.loop.main.lu, or never end.
    symlink(Path("game").c_str(), Path("game/scenes/loop").c_str());
    // The trailing slash must not end up in the module names, and neither level of made/chunks
    // exists yet.
    const std::string folder = Path("game/"), out = Path("made/chunks");
    const char* args[] = {folder.c_str(), "-o", out.c_str()};
    EXPECT_EQ(0, Qel::CompileToolMain(3, const_cast<char**>(args)));
    EXPECT_EQ((std::vector<std::string>{"main.lu", "scenes.menu.lu"}), Listing(out));

    // Errors carry the path below the folder.
    lua_State* L = luaL_newstate();
    const std::string chunk = Read(Path("made/chunks/scenes.menu.lu"));
    // The name "=x" given here does not appear in the message below, so the path must come from
    // the compiled chunk itself.
    ASSERT_EQ(0, Qel::LoadChunkBuffer(L, chunk.data(), chunk.size(), "=x")) << lua_tostring(L, -1);
    EXPECT_NE(0, lua_pcall(L, 0, 0, 0));
    EXPECT_STREQ("scenes/menu.lua:1: attempt to call global 'error' (a nil value)",
                 lua_tostring(L, -1));
    lua_close(L);
}
