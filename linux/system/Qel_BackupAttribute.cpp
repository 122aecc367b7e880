/*
 * Keeps the per-file backup flag in a one-byte extended attribute, and turns a failed system call
 * into text built from errno.
 */
#include "system/Qel_BackupAttribute.hpp"

#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Qel
{

// Unprivileged programs may only use the "user." namespace on Linux.
const char kBackupAttributeName[] = "user.com.apple.MobileBackup";

namespace
{

std::string ErrnoText(int number)
{
    char text[256];
    std::snprintf(text, sizeof(text), "errno %d: %s", number, std::strerror(number));
    return text;
}

} // namespace

bool SetICloudBackupAttribute(const std::string& path, bool iCloudBackup, std::string& error)
{
    error.clear();
    if (path.empty())
    {
        return false;
    }
    // The byte records exclusion, so it is the inverse of the argument: iCloudBackup false writes
    // 1.
    const unsigned char value = iCloudBackup ? 0 : 1;
    if (setxattr(path.c_str(), kBackupAttributeName, &value, 1, 0) != 0)
    {
        error = ErrnoText(errno);
        return false;
    }
    return true;
}

bool GetICloudBackupAttribute(const std::string& path, bool& iCloudBackup, std::string& error)
{
    error.clear();
    if (path.empty())
    {
        return false;
    }
    unsigned char value = 0;
    ssize_t length = getxattr(path.c_str(), kBackupAttributeName, &value, 1);
    if (length < 0)
    {
        // The file is there but has no such attribute, which counts as backed up. errno is reset
        // so this expected case leaves no error behind.
        if (errno == ENODATA)
        {
            iCloudBackup = true;
            errno = 0;
            return true;
        }
        error = ErrnoText(errno);
        return false;
    }
    // An empty attribute leaves value at 0 and counts as backed up too.
    iCloudBackup = length == 0 || value == 0;
    return true;
}

} // namespace Qel
