#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Qel
{

// A file that replaces `target` in one step: the bytes go into a new
// temporary file beside it (the same folder, so the rename never crosses
// file systems), which is synced and renamed over the target only when it
// is whole. Until then the old file stays as it was; a file never finished
// is removed. The new file keeps the old one's permission bits, or gets
// those io.open gives a new file (0666 less the umask).
//
// Every temporary file made this way is named kTemporaryPrefix plus six
// letters or digits, a name the engine alone writes: IsTemporaryName tells
// them from the game's own files (for clearing those a killed process left).
class ReplacementFile
{
public:
    static const char kTemporaryPrefix[];
    static constexpr std::size_t kRandomLength = 6;
    static bool IsTemporaryName(std::string_view fileName);

    // Writes `data` as the whole new content of `target`; false with a
    // message when it could not (the target is then left as it was).
    static bool WriteWhole(const std::string& target, std::string_view data, std::string& error);

    ReplacementFile() = default;
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Makes the temporary file; false with a message.
    bool Open(const std::string& target, std::string& error);
    bool IsOpen() const { return fFd >= 0; }
    // The temporary file's descriptor, for writing (-1 when not open).
    int Descriptor() const { return fFd; }
    const std::string& TemporaryPath() const { return fTemporary; }
    // Appends bytes; false with a message.
    bool Write(const char* data, std::size_t size, std::string& error);
    // Syncs and closes the file and renames it over the target; false with a
    // message, the temporary file then removed and the target untouched.
    bool Commit(std::string& error);
    // Closes and removes the temporary file; the target stays as it was.
    void Discard();

private:
    std::string fTarget;
    std::string fTemporary;
    int fFd = -1;
};

// The system's message for an error number; for running out of descriptors
// it names the process's limit on open files, the cause to act on.
std::string FileErrorMessage(int error);

} // namespace Qel
