// A file replaced in one step: the new content appears whole or not at all,
// the old permission bits stay, and no temporary file outlives a failure.
#include "Qel_ReplacementFile.hpp"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

class ReplacementFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/korvel-replace-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        fDir = pattern;
    }
    void TearDown() override
    {
        // Names() returns a finished list, so nothing is deleted while the directory is still
        // being read.
        for (const std::string& name : Names())
        {
            const std::string path = fDir + "/" + name;
            // rmdir fails on a plain file, which then goes to unlink. Only one level is cleared,
            // so a test must not leave files inside a subfolder.
            if (rmdir(path.c_str()) != 0)
            {
                unlink(path.c_str());
            }
        }
        rmdir(fDir.c_str());
    }

    // readdir promises no order, so callers compare the count or a list with a single name.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        if (DIR* d = opendir(fDir.c_str()))
        {
            while (dirent* e = readdir(d))
            {
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                {
                    names.emplace_back(e->d_name);
                }
            }
            closedir(d);
        }
        return names;
    }
    std::string Read(const std::string& path) const
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The mask drops the file type bits and keeps the permissions. A missing file gives 0, which
    // matches none of the expected modes.
    static mode_t Mode(const std::string& path)
    {
        struct stat st
        {
        };
        return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    std::string fDir;
};

} // namespace

TEST_F(ReplacementFileTest, ReplacesKeepingTheOldModeOrTakingIoOpens)
{
    const std::string target = fDir + "/t.txt";
    std::string error;
    // A new file: the mode io.open gives (0666 less the umask).
    const mode_t mask = umask(022);
    // The mask can be read only by setting it, so the old value is put back at once. With a mask
    // of 022 the new file gets 0644.
    umask(mask);
    ASSERT_TRUE(Qel::ReplacementFile::WriteWhole(target, "one", error)) << error;
    EXPECT_EQ(0666 & ~mask, Mode(target));
    for (mode_t mode : {mode_t(0600), mode_t(0644), mode_t(0755)})
    {
        // chmod is not filtered by the umask, so the file has exactly this mode before it is
        // replaced.
        ASSERT_EQ(0, chmod(target.c_str(), mode));
        ASSERT_TRUE(Qel::ReplacementFile::WriteWhole(target, "two", error)) << error;
        EXPECT_EQ(mode, Mode(target));
        EXPECT_EQ("two", Read(target));
    }
    // After four replacements the target is the sole entry, so each temporary file was renamed or
    // removed.
    EXPECT_EQ(std::vector<std::string>{"t.txt"}, Names());
}

TEST_F(ReplacementFileTest, AnUnfinishedOrFailedReplacementLeavesTheOldFileAlone)
{
    const std::string target = fDir + "/keep.txt";
    std::string error;
    ASSERT_TRUE(Qel::ReplacementFile::WriteWhole(target, "old", error));
    {
        Qel::ReplacementFile file;
        ASSERT_TRUE(file.Open(target, error)) << error;
        ASSERT_TRUE(file.Write("new", 3, error));
        // The target and its temporary file share a folder, which keeps the later rename within
        // one file system, as an atomic rename needs.
        EXPECT_EQ(2u, Names().size());
        const std::string name = file.TemporaryPath().substr(fDir.size() + 1);
        EXPECT_TRUE(Qel::ReplacementFile::IsTemporaryName(name)) << name;
        // Dropped unfinished.
    }
    EXPECT_EQ("old", Read(target));
    EXPECT_EQ(std::vector<std::string>{"keep.txt"}, Names());

    // A rename that fails (a folder stands where the file would go) is a
    // failure with the system's message, and leaves nothing behind.
    const std::string folder = fDir + "/taken";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    EXPECT_FALSE(Qel::ReplacementFile::WriteWhole(folder, "x", error));
    // The temporary file can be created beside the folder, so the failure comes from renaming a
    // file onto a directory.
    EXPECT_EQ(std::string(std::strerror(EISDIR)), error);
    // These are keep.txt and the folder itself; a leftover temporary file would make three.
    EXPECT_EQ(2u, Names().size());

    // A folder that does not exist.
    EXPECT_FALSE(Qel::ReplacementFile::WriteWhole(fDir + "/no/such", "x", error));
    EXPECT_EQ(std::string(std::strerror(ENOENT)), error);
}

TEST(ReplacementFile, TemporaryNamesAndTheFileLimitMessage)
{
    const std::string prefix = Qel::ReplacementFile::kTemporaryPrefix;
    struct Case
    {
        std::string name;
        bool temporary;
    };
    // A temporary name is the prefix plus exactly six letters or digits. Five or seven characters,
    // a dot, another prefix or text in front of it rule a name out, so ordinary files are not
    // mistaken for leftovers.
    const Case cases[] = {
        {prefix + "aB3xYz", true},  {prefix + "aB3xY", false},  {prefix + "aB3xYz1", false},
        {prefix + "aB.xYz", false}, {"download-aB3xYz", false}, {"x" + prefix + "aB3xYz", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.temporary, Qel::ReplacementFile::IsTemporaryName(c.name)) << c.name;
    }
    const std::string message = Qel::FileErrorMessage(EMFILE);
    // Searching for the parts leaves the wording between the system's text and the hint free to
    // change.
    EXPECT_NE(std::string::npos, message.find(std::strerror(EMFILE))) << message;
    EXPECT_NE(std::string::npos, message.find("open files; see ulimit -n")) << message;
}
