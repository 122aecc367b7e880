/*
 * Checks that a file's backup flag is kept in an extended attribute and that failures report the
 * system's error. The stored byte is the reverse of the flag: 1 means not backed up, and a file
 * without the attribute counts as backed up.
 */
#include "system/Qel_BackupAttribute.hpp"

#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>

namespace
{

// tmpfs on older kernels has no user attributes; the build folder is on a
// real file system.
std::string ScratchFile(const char* name)
{
    const char* dir = std::getenv("KORVEL_BINARY_DIR");
    std::string path = std::string(dir ? dir : ".") + "/" + name;
    std::ofstream(path) << "data";
    return path;
}

} // namespace

TEST(BackupAttribute, FlagRoundTripsAsOneByte)
{
    std::string path = ScratchFile("backup-attribute.txt");
    std::string error;
    bool backup = false;
    // No attribute yet: backed up.
    ASSERT_TRUE(Qel::GetICloudBackupAttribute(path, backup, error)) << error;
    EXPECT_TRUE(backup);
    // Not every file system takes user attributes, so a refusal skips the test. The file goes
    // first because GTEST_SKIP leaves the function at once.
    if (!Qel::SetICloudBackupAttribute(path, false, error))
    {
        unlink(path.c_str());
        GTEST_SKIP() << "no user attributes here: " << error;
    }
    // Starts at a value that is neither 0 nor 1, so the 1 below must come from the attribute.
    unsigned char byte = 0xAA;
    ASSERT_EQ(1, getxattr(path.c_str(), Qel::kBackupAttributeName, &byte, 1));
    EXPECT_EQ(1, byte);
    ASSERT_TRUE(Qel::GetICloudBackupAttribute(path, backup, error));
    EXPECT_FALSE(backup);
    ASSERT_TRUE(Qel::SetICloudBackupAttribute(path, true, error));
    ASSERT_TRUE(Qel::GetICloudBackupAttribute(path, backup, error));
    EXPECT_TRUE(backup);
    unlink(path.c_str());
}

TEST(BackupAttribute, FailuresCarryTheSystemReason)
{
    std::string error;
    bool backup = false;
    EXPECT_FALSE(Qel::SetICloudBackupAttribute("", false, error));
    // An empty path is refused with no system error to report, so the text stays empty.
    EXPECT_EQ("", error);
    EXPECT_FALSE(Qel::GetICloudBackupAttribute("", backup, error));
    EXPECT_FALSE(Qel::SetICloudBackupAttribute("/nonexistent/file", false, error));
    EXPECT_EQ("errno " + std::to_string(ENOENT) + ": No such file or directory", error);
    EXPECT_FALSE(Qel::GetICloudBackupAttribute("/nonexistent/file", backup, error));
    EXPECT_EQ(0u, error.find("errno "));
}
