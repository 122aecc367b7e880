/*
 * Wraps POSIX and stdio calls for checking, mapping, copying and deleting files and directory
 * trees. Temporary files follow a protocol: Qel_CreateTemporaryBeside makes a file with a
 * recognizable name and tries to lock it, Qel_IsEngineTemporaryName recognizes the name, and
 * Qel_RemoveStaleTemporaries deletes such files once they are old enough and not locked. The
 * functions at the end pass straight through to the system.
 */
#include "Qel_FileUtils.hpp"

#include "Qel_ReplacementFile.hpp"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

int Qel_FileExists(const char* path)
{
    struct stat info;
    return path && stat(path, &info) == 0;
}

// When the path exists, *out is left alone. Otherwise it receives a copy of the path, which the
// caller has to free.
int Qel_FileCheckPath(const char* path, const char*, char** out)
{
    if (Qel_FileExists(path))
    {
        return 1;
    }
    if (out && path)
    {
        *out = strdup(path);
    }
    return 0;
}

void* Qel_FileMap(int descriptor, std::int64_t offset, size_t length, bool writable)
{
    // mmap rejects a zero length, so an empty range gives null without a call. The offset has to
    // be a multiple of the page size.
    if (length == 0)
    {
        return nullptr;
    }
    int protection = writable ? (PROT_READ | PROT_WRITE) : PROT_READ;
    void* address =
        mmap(nullptr, length, protection, MAP_SHARED, descriptor, static_cast<off_t>(offset));
    return address == MAP_FAILED ? nullptr : address;
}

void Qel_FileUnmap(void* address, size_t length)
{
    if (address)
    {
        munmap(address, length);
    }
}

void Qel_FileSync(void* address, size_t length)
{
    if (address)
    {
        msync(address, length, MS_SYNC);
    }
}

int Qel_CopyFile(const char* source, const char* destination)
{
    FILE* in = std::fopen(source, "rb");
    if (!in)
    {
        std::printf("Qel_CopyFile: failed to open '%s' for reading\n", source);
        return 0;
    }
    FILE* out = std::fopen(destination, "wb");
    if (!out)
    {
        std::printf("Qel_CopyFile: failed to open '%s' for writing\n", destination);
        std::fclose(in);
        return 0;
    }
    int inFd = fileno(in);
    int outFd = fileno(out);
    char buffer[1024];
    int ok = 1;
    // Reads and writes go through the descriptors, so the stdio buffers of both streams stay
    // unused. An interrupted read is tried again.
    for (;;)
    {
        ssize_t got = read(inFd, buffer, sizeof(buffer));
        if (got == 0)
        {
            break;
        }
        if (got < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            ok = 0;
            break;
        }
        // A short write counts as failure, and the destination then keeps the part already
        // written.
        if (write(outFd, buffer, static_cast<size_t>(got)) != got)
        {
            ok = 0;
            break;
        }
    }
    std::fclose(in);
    if (std::fclose(out) != 0)
    {
        ok = 0;
    }
    return ok;
}

namespace
{

bool IsDirectory(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

int Qel_MakeDirectoryPath(const char* path)
{
    if (!path || path[0] == '\0')
    {
        return 0;
    }
    // Tries the path itself first and its parents only on ENOENT. For "a/b/c" with only "a"
    // present, this mkdir fails, the recursive call makes "a/b", and the second mkdir makes "c".
    if (mkdir(path, 0755) == 0)
    {
        return 1;
    }
    if (errno == EEXIST)
    {
        // Something already has that name: only a directory will do.
        return IsDirectory(path);
    }
    if (errno != ENOENT)
    {
        return 0;
    }
    const char* slash = std::strrchr(path, '/');
    if (!slash)
    {
        return 0;
    }
    std::string parent(path, static_cast<size_t>(slash - path));
    if (!parent.empty() && !Qel_MakeDirectoryPath(parent.c_str()))
    {
        return 0;
    }
    if (mkdir(path, 0755) == 0)
    {
        return 1;
    }
    // An existing directory is success here too: another process may have made it meanwhile, and
    // for "a/b/" the recursive call for "a/b" already has.
    return errno == EEXIST && IsDirectory(path);
}

int Qel_FileDelete(const char* path)
{
    return path && unlink(path) == 0;
}

bool Qel_IsRegularFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string Qel_FileBaseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int Qel_DirectoryExists(const char* path)
{
    // Opening needs read permission, so an unreadable directory counts as missing.
    DIR* dir = path ? opendir(path) : nullptr;
    if (!dir)
    {
        return 0;
    }
    closedir(dir);
    return 1;
}

std::vector<std::string> Qel_DirectoryContents(const char* path)
{
    // A path that cannot be opened gives the same empty list as an empty directory.
    std::vector<std::string> entries;
    DIR* dir = path ? opendir(path) : nullptr;
    if (!dir)
    {
        return entries;
    }
    while (struct dirent* entry = readdir(dir))
    {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
        {
            continue;
        }
        entries.push_back(std::string(path) + "/" + entry->d_name);
    }
    closedir(dir);
    return entries;
}

int Qel_DeleteDirectory(const char* path)
{
    // The names are collected before anything is deleted, so no directory is being read while its
    // entries vanish.
    for (const std::string& entry : Qel_DirectoryContents(path))
    {
        struct stat info;
        // lstat does not follow links, so a link to a directory is itself unlinked and the tree
        // behind it stays.
        bool isDirectory = lstat(entry.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        bool ok = isDirectory ? Qel_DeleteDirectory(entry.c_str()) : unlink(entry.c_str()) == 0;
        if (!ok)
        {
            std::fprintf(stderr, "Qel_DeleteDirectory: failed for '%s'\n", entry.c_str());
            break;
        }
    }
    // rmdir refuses a directory that still has entries, so one left behind gives 0 here and at the
    // levels above.
    return path && rmdir(path) == 0;
}

size_t Qel_FileWriteBuffer(const char* path, const Qel_FileBuffer& buffer)
{
    FILE* file = path ? std::fopen(path, "wb") : nullptr;
    if (!file)
    {
        return 0;
    }
    size_t written = 0;
    if (buffer.bytes && buffer.length > 0)
    {
        written = std::fwrite(buffer.bytes, 1, static_cast<size_t>(buffer.length), file);
    }
    std::fclose(file);
    return written;
}

// The chosen name is written into pathTemplate, which has to be writable and end in "XXXXXX"; the
// result is that same pointer.
char* Qel_MakeTempDirectory(char* pathTemplate)
{
    return pathTemplate ? mkdtemp(pathTemplate) : nullptr;
}

const char* Qel_TempDirectoryPath()
{
    return "/tmp";
}

namespace
{

const char kTemporaryPrefix[] = ".korvel-tmp-";
constexpr std::size_t kTemporaryPrefixLength = sizeof(kTemporaryPrefix) - 1;
// mkstemp's six letters.
constexpr std::size_t kTemporarySuffixLength = 6;
// Levels of subdirectories searched below the starting directory.
constexpr int kSweepDepth = 8;
constexpr int kSweepEntries = 100000;

// True when a live process holds the file's lock (it is still writing it).
bool IsLocked(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        return false;
    }
    // flock ties a lock to the open file, not to the process, so a lock held elsewhere in this
    // process is noticed too. A lock gained by this test ends with the close.
    const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return locked;
}

int RemoveStale(const std::string& directory, std::int64_t olderThan, int depth, int& budget)
{
    DIR* dir = opendir(directory.c_str());
    if (!dir)
    {
        return 0;
    }
    int removed = 0;
    while (struct dirent* entry = readdir(dir))
    {
        // The budget is shared by reference through the recursion and stays negative once spent,
        // so the outer levels stop as well. "." and ".." count towards it.
        if (--budget < 0)
        {
            break;
        }
        const char* name = entry->d_name;
        if (!std::strcmp(name, ".") || !std::strcmp(name, ".."))
        {
            continue;
        }
        const std::string path = directory + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0)
        {
            continue;
        }
        // A file goes only if it is regular, has an engine name, was modified before olderThan
        // (nanoseconds since 1970) and is not locked. Symbolic links match neither branch, because
        // lstat reports the link itself.
        if (S_ISDIR(info.st_mode))
        {
            if (depth > 0)
            {
                removed += RemoveStale(path, olderThan, depth - 1, budget);
            }
        }
        else if (S_ISREG(info.st_mode) && Qel_IsEngineTemporaryName(name) &&
                 static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                         info.st_mtim.tv_nsec <
                     olderThan &&
                 !IsLocked(path) && unlink(path.c_str()) == 0)
        {
            ++removed;
        }
    }
    closedir(dir);
    return removed;
}

} // namespace

int Qel_CreateTemporaryBeside(const std::string& target, std::string& path)
{
    const std::size_t slash = target.rfind('/');
    // The target "save/x.dat" gives a name in "save", plain "x.dat" one in ".", and "/x.dat" one
    // in the root.
    path = (slash == std::string::npos ? std::string(".") : target.substr(0, slash)) + "/" +
           kTemporaryPrefix + "XXXXXX";
    // mkstemp replaces the six X in place, so path holds the real name on return. The caller owns
    // the descriptor, and closing it ends the lock.
    const int fd = mkstemp(&path[0]);
    if (fd >= 0)
    {
        // Held while the file is open: the sweep of another run of the game
        // leaves a file still being written alone.
        flock(fd, LOCK_EX | LOCK_NB);
    }
    return fd;
}

bool Qel_IsEngineTemporaryName(const char* name)
{
    // A download's or a written file's part file is one too.
    if (name && Qel::ReplacementFile::IsTemporaryName(name))
    {
        return true;
    }
    if (!name || std::strncmp(name, kTemporaryPrefix, kTemporaryPrefixLength) != 0)
    {
        return false;
    }
    // Expects a bare file name, not a path. The exact length keeps out longer names that merely
    // begin alike.
    const char* suffix = name + kTemporaryPrefixLength;
    if (std::strlen(suffix) != kTemporarySuffixLength)
    {
        return false;
    }
    for (const char* c = suffix; *c; ++c)
    {
        if (!std::isalnum(static_cast<unsigned char>(*c)))
        {
            return false;
        }
    }
    return true;
}

int Qel_RemoveStaleTemporaries(const std::string& directory, std::int64_t olderThan)
{
    int budget = kSweepEntries;
    return RemoveStale(directory, olderThan, kSweepDepth, budget);
}

FILE* Qel_FileOpen(const char* path, const char* mode)
{
    return std::fopen(path, mode);
}

int Qel_FileFlush(FILE* file)
{
    return std::fflush(file);
}

size_t Qel_FileRead(void* buffer, size_t size, size_t count, FILE* file)
{
    return std::fread(buffer, size, count, file);
}

// Becomes nonzero only after a read has run into the end.
int Qel_FileEOF(FILE* file)
{
    return std::feof(file);
}

int Qel_FileClose(FILE* file)
{
    return std::fclose(file);
}

int Qel_FileError(FILE* file)
{
    return std::ferror(file);
}

int Qel_FileGetC(FILE* file)
{
    return std::getc(file);
}

int Qel_FileUngetC(int c, FILE* file)
{
    return std::ungetc(c, file);
}

void Qel_FileClearError(FILE* file)
{
    std::clearerr(file);
}

long Qel_FileTell(FILE* file)
{
    return std::ftell(file);
}

int Qel_FileSeek(FILE* file, long offset, int whence)
{
    return std::fseek(file, offset, whence);
}

void Qel_FileRewind(FILE* file)
{
    std::rewind(file);
}

// The mode matters only when the flags ask for the file to be created.
int Qel_Open(const char* path, int flags, int mode)
{
    return open(path, flags, mode);
}

int Qel_Close(int descriptor)
{
    return close(descriptor);
}

int Qel_LStat(const char* path, struct stat* info)
{
    return lstat(path, info);
}
