/*
 * Exercises the file helpers on a real file system. Each test gets a fresh temporary directory
 * from the fixture, builds its paths beneath it, and has the whole tree deleted afterwards.
 * Expected failures are checked through return values and, for copying, through the message on
 * standard output.
 */
#include "Qel_FileUtils.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The mask can only be read by setting it, so it is cleared and put back at once. A file created
// by another thread in between would get the cleared mask.
mode_t CurrentUmask()
{
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

class FileUtils : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = std::string(Qel_TempDirectoryPath()) + "/korvel-files-XXXXXX";
        // The call fills in the XXXXXX part in place, so it needs a writable array with its own
        // terminator. The root is read from that array only after the call.
        fTemplate.assign(pattern.begin(), pattern.end());
        fTemplate.push_back('\0');
        ASSERT_NE(nullptr, Qel_MakeTempDirectory(fTemplate.data()));
        fRoot = fTemplate.data();
    }
    void TearDown() override { Qel_DeleteDirectory(fRoot.c_str()); }

    std::string Path(const std::string& rel) const { return fRoot + "/" + rel; }
    void Write(const std::string& rel, const std::string& bytes) const
    {
        // The temporary stream closes at the end of the statement, so the bytes are on file before
        // the next step reads them.
        std::ofstream(Path(rel), std::ios::binary) << bytes;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::vector<char> fTemplate;
    std::string fRoot;
};

TEST_F(FileUtils, MakeDirectoryPath)
{
    std::string deep = Path("a/b/c");
    EXPECT_TRUE(Qel_MakeDirectoryPath(deep.c_str()));
    struct stat info;
    ASSERT_EQ(0, stat(deep.c_str(), &info));
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The process mask narrows the mode: with a mask of 077 the expected value is 0700.
    EXPECT_EQ(0755u & ~CurrentUmask(), info.st_mode & 0777);
    EXPECT_TRUE(Qel_MakeDirectoryPath(deep.c_str())); // already there

    // A file in the way is not a directory, whether it is the path or a parent.
    Write("plain", "x");
    EXPECT_FALSE(Qel_MakeDirectoryPath(Path("plain").c_str()));
    EXPECT_FALSE(Qel_MakeDirectoryPath(Path("plain/sub").c_str()));
}

TEST_F(FileUtils, CopyWriteListAndDelete)
{
    std::string big(5000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
    {
        // Since 7 and 256 share no factor, the pattern runs through every byte value, zero
        // included, and would expose text-style handling.
        big[i] = static_cast<char>(i * 7);
    }
    Qel_FileBuffer buffer{big.data(), static_cast<std::int32_t>(big.size())};
    EXPECT_EQ(big.size(), Qel_FileWriteBuffer(Path("src").c_str(), buffer));
    EXPECT_TRUE(Qel_CopyFile(Path("src").c_str(), Path("dst").c_str()));
    EXPECT_EQ(big, Read(Path("dst")));

    testing::internal::CaptureStdout();
    EXPECT_FALSE(Qel_CopyFile(Path("missing").c_str(), Path("dst2").c_str()));
    EXPECT_FALSE(Qel_CopyFile(Path("src").c_str(), Path("no/such/dir").c_str()));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos,
              out.find("Qel_CopyFile: failed to open '" + Path("missing") + "' for reading\n"));
    EXPECT_NE(std::string::npos, out.find("' for writing\n"));

    ASSERT_TRUE(Qel_MakeDirectoryPath(Path("tree/inner").c_str()));
    Write("tree/inner/f", "1");
    Write("tree/g", "2");
    // The link points outside the tree, so a delete that followed it would take "src" away.
    ASSERT_EQ(0, symlink(Path("src").c_str(), Path("tree/link").c_str()));
    std::vector<std::string> entries = Qel_DirectoryContents(Path("tree").c_str());
    // Directory order is not fixed, so sort before comparing. The file inside "inner" is absent
    // because the listing covers one level.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ((std::vector<std::string>{Path("tree/g"), Path("tree/inner"), Path("tree/link")}),
              entries);
    EXPECT_TRUE(Qel_DeleteDirectory(Path("tree").c_str()));
    EXPECT_FALSE(Qel_DirectoryExists(Path("tree").c_str()));
    EXPECT_TRUE(Qel_FileExists(Path("src").c_str())); // the link was removed, not followed
    EXPECT_TRUE(Qel_DirectoryContents(Path("tree").c_str()).empty());

    char* missing = nullptr;
    EXPECT_FALSE(Qel_FileCheckPath(Path("nope").c_str(), nullptr, &missing));
    ASSERT_NE(nullptr, missing);
    EXPECT_EQ(Path("nope"), missing);
    // The reported path is a heap copy that the caller frees.
    std::free(missing);
    EXPECT_TRUE(Qel_FileDelete(Path("dst").c_str()));
    EXPECT_FALSE(Qel_FileExists(Path("dst").c_str()));
    EXPECT_EQ(0u, Qel_FileWriteBuffer(Path("no/such/file").c_str(), buffer));
}

} // namespace
