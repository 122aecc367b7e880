#pragma once

#include <string>

namespace Qel
{

// The per-file backup flag behind native.setSync and native.getSync: one byte
// in the extended attribute kBackupAttributeName, 1 when the file is kept out
// of backups, 0 (or no attribute at all) when it is backed up.
extern const char kBackupAttributeName[];

// False with an empty error for an empty path; otherwise false and
// "errno %d: %s" when the attribute cannot be written.
bool SetICloudBackupAttribute(const std::string& path, bool iCloudBackup, std::string& error);
// A file without the attribute is backed up (true). False with "errno %d: %s"
// when the attribute cannot be read for another reason.
bool GetICloudBackupAttribute(const std::string& path, bool& iCloudBackup, std::string& error);

} // namespace Qel
