#pragma once

#include <string>

struct sqlite3;

namespace Qel
{

class OperationResult;
class PreferenceCollection;
class PreferenceLookupResult;

// Typed preferences in one SQLite file: a table per category, each row a key,
// the value's type tag and the value (integers as integers, unsigned 64-bit
// ones by their bit pattern, floats as reals, strings as blobs so that zero
// bytes survive). The file is opened on first use; a file that cannot be
// opened or is no database makes every call fail with the reason, and is
// left as it is.
class LinuxPreferenceStore
{
public:
    explicit LinuxPreferenceStore(const std::string& path);
    ~LinuxPreferenceStore();
    LinuxPreferenceStore(const LinuxPreferenceStore&) = delete;
    LinuxPreferenceStore& operator=(const LinuxPreferenceStore&) = delete;

    const std::string& GetPath() const { return fPath; }

    PreferenceLookupResult Get(const char* category, const char* key);
    OperationResult Set(const char* category, const PreferenceCollection& collection);
    OperationResult Delete(const char* category, const char** keys, unsigned int count);

private:
    bool Open(std::string& error);
    // The table number of a category; 0 when it has none (and `create` is
    // false) or on failure (then `error` says why).
    long long CategoryTable(const char* category, bool create, std::string& error);

    std::string fPath;
    sqlite3* fDatabase;
};

} // namespace Qel
