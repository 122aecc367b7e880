/*
 * Replaces a file's content in one step: the new bytes go to a temporary file beside the target,
 * which is then renamed over it, so a failed write leaves the old content in place. Open has to
 * succeed before Write and Commit. Commit ends the job either way, and Discard, also run by the
 * destructor, closes and deletes whatever is left. The descriptor and the two paths are the state
 * they share.
 */
#include "Qel_ReplacementFile.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Qel
{

namespace
{

const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool IsLetterOrDigit(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

} // namespace

const char ReplacementFile::kTemporaryPrefix[] = ".korvel-part-";

bool ReplacementFile::IsTemporaryName(std::string_view name)
{
    // The length is checked before substr(prefix) below, which throws when the name is shorter
    // than the prefix.
    const std::size_t prefix = sizeof(kTemporaryPrefix) - 1;
    if (name.size() != prefix + kRandomLength || name.substr(0, prefix) != kTemporaryPrefix)
    {
        return false;
    }
    for (char c : name.substr(prefix))
    {
        if (!IsLetterOrDigit(c))
        {
            return false;
        }
    }
    return true;
}

std::string FileErrorMessage(int error)
{
    std::string message = std::strerror(error);
    if (error == EMFILE)
    {
        rlimit limit{};
        if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        {
            message += " (this process may have " + std::to_string(limit.rlim_cur) +
                       " open files; see ulimit -n)";
        }
    }
    return message;
}

bool ReplacementFile::WriteWhole(const std::string& target, std::string_view data,
                                 std::string& error)
{
    ReplacementFile file;
    // The chain stops at the first failure, keeping its message; the destructor then removes the
    // temporary file.
    return file.Open(target, error) && file.Write(data.data(), data.size(), error) &&
           file.Commit(error);
}

ReplacementFile::~ReplacementFile()
{
    Discard();
}

bool ReplacementFile::Open(const std::string& target, std::string& error)
{
    Discard();
    if (target.empty() || target.back() == '/')
    {
        error = std::strerror(ENOENT);
        return false;
    }
    const std::size_t slash = target.rfind('/');
    // The target's own folder, because rename cannot cross file systems: "a/b" gives "a" and "b"
    // gives "."; "/b" gives an empty folder, which the slash added below turns into the root.
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    // Made like io.open makes a file (0666 less the umask); the random part
    // is drawn anew when the name is taken.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        unsigned char random[kRandomLength];
        if (getrandom(random, sizeof(random), 0) != static_cast<ssize_t>(sizeof(random)))
        {
            error = FileErrorMessage(errno);
            return false;
        }
        std::string path = folder + "/" + kTemporaryPrefix;
        for (unsigned char r : random)
        {
            // Byte 65 picks index 65 % 62 = 3, the letter D; the subtraction leaves out the
            // string's terminator.
            path += kLetters[r % (sizeof(kLetters) - 1)];
        }
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
        {
            fFd = fd;
            fTemporary = std::move(path);
            fTarget = target;
            return true;
        }
        if (errno != EEXIST)
        {
            error = FileErrorMessage(errno);
            return false;
        }
    }
    error = std::strerror(EEXIST);
    return false;
}

bool ReplacementFile::Write(const char* data, std::size_t size, std::string& error)
{
    while (size > 0)
    {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t n = write(fFd, data, size);
        if (n < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            error = FileErrorMessage(errno);
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ReplacementFile::Commit(std::string& error)
{
    if (fFd < 0)
    {
        error = std::strerror(EBADF);
        return false;
    }
    bool ok = true;
    // The old file's permission bits carry over.
    struct stat old
    {
    };
    // A target that does not exist yet fails stat and keeps the mode from Open; for an old one,
    // 0100640 & 07777 leaves 0640.
    if (stat(fTarget.c_str(), &old) == 0 && fchmod(fFd, old.st_mode & 07777) != 0)
    {
        ok = false;
        error = FileErrorMessage(errno);
    }
    // Synced before the rename: after a crash the target holds the old
    // content or the whole new one, never an empty file.
    if (ok && fsync(fFd) != 0 && errno != EINVAL)
    {
        ok = false;
        error = FileErrorMessage(errno);
    }
    const int fd = fFd;
    // Forgotten before close, so that Discard cannot close the same number again after a failure.
    fFd = -1;
    if (close(fd) != 0 && ok)
    {
        ok = false;
        error = FileErrorMessage(errno);
    }
    if (ok && std::rename(fTemporary.c_str(), fTarget.c_str()) != 0)
    {
        ok = false;
        error = FileErrorMessage(errno);
    }
    if (ok)
    {
        // The temporary name is gone after the rename; clearing it keeps a later Discard from
        // unlinking that path.
        fTemporary.clear();
        fTarget.clear();
        return true;
    }
    Discard();
    return false;
}

void ReplacementFile::Discard()
{
    if (fFd >= 0)
    {
        close(fFd);
        fFd = -1;
    }
    if (!fTemporary.empty())
    {
        unlink(fTemporary.c_str());
        fTemporary.clear();
    }
    fTarget.clear();
}

} // namespace Qel
