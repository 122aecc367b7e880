/*
 * Creates, lists and extracts archives made of a magic number, an index record, data records and
 * an end record. Reading has one path: MappedFile maps the file, WalkArchive checks the index and
 * each data record, and a visitor receives pointers into the mapping, which last only as long as
 * the MappedFile. Creating merges the given files with the entries of an existing archive into a
 * list of Items, computes the offsets, then writes a temporary file that takes the target's name
 * by rename. Problems are printed where they are found and turn into a result of 1.
 */
#include "Qel_ArchiveTools.hpp"

#include "Qel_ArchiveReader.hpp"
#include "Qel_ArchiveWriter.hpp"
#include "Qel_FileUtils.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <set>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Qel
{

namespace
{

// A read-only mapping of a whole file.
class MappedFile
{
public:
    ~MappedFile()
    {
        if (fData)
        {
            munmap(fData, (size_t)fLength);
        }
    }
    // Prints the tools' messages for a file that cannot be opened or sized.
    bool Open(const char* path)
    {
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
        {
            std::fprintf(stderr, "zpk: cannot open archive '%s'\n", path);
            return false;
        }
        struct stat info;
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        {
            std::fprintf(stderr, "zpk: cannot stat archive '%s'\n", path);
            close(fd);
            return false;
        }
        fLength = (uint64_t)info.st_size;
        // mmap refuses a length of zero, so an empty file stays unmapped. Bytes() is then null, as
        // after a failed mmap, and WalkArchive turns the file down.
        if (fLength > 0)
        {
            void* map = mmap(nullptr, (size_t)fLength, PROT_READ, MAP_SHARED, fd, 0);
            fData = map == MAP_FAILED ? nullptr : map;
        }
        // The mapping outlives its descriptor, so the descriptor can go at once.
        close(fd);
        return true;
    }
    const unsigned char* Bytes() const { return static_cast<const unsigned char*>(fData); }
    uint64_t Length() const { return fLength; }

private:
    void* fData = nullptr;
    uint64_t fLength = 0;
};

bool HasMagic(const MappedFile& file)
{
    ArchiveReader reader;
    return reader.Initialize(file.Bytes(), file.Length());
}

typedef std::function<void(const ArchiveReader::Entry&, const unsigned char*, uint32_t)> Visitor;

// Reaches every data record through the index, checking each against the file.
// Returns 0 when the whole archive was sound, 1 otherwise (with a message).
int WalkArchive(const char* archivePath, const MappedFile& file, const Visitor& visit)
{
    if (!file.Bytes() || !HasMagic(file))
    {
        std::fprintf(stderr, "zpk: file '%s' is not a zpk archive\n", archivePath);
        return 1;
    }
    std::vector<ArchiveReader::Entry> entries;
    uint64_t cursor = 0;
    bool sound = ArchiveReader::ReadIndex(file.Bytes(), file.Length(), entries, &cursor);
    if (!sound && entries.empty() && cursor == 0)
    {
        // No index record follows the magic.
        std::fprintf(stderr, "zpk: archive '%s' has no index\n", archivePath);
        return 1;
    }
    int status = 0;
    if (!sound)
    {
        std::fprintf(stderr, "zpk: archive '%s' has a damaged index; read %zu entries\n",
                     archivePath, entries.size());
        status = 1;
    }
    for (const ArchiveReader::Entry& entry : entries)
    {
        // An offset with the top bit set is not a position: the record is taken to follow the last
        // one resolved, or the index if there was none. After a 10-byte item at 36 the cursor is
        // 36 + 12 + 12 = 60.
        uint64_t offset = (entry.offset & 0x80000000u) ? cursor : entry.offset;
        const unsigned char* bytes = nullptr;
        uint32_t size = 0;
        if (!ArchiveReader::ResolveData(file.Bytes(), file.Length(), offset, bytes, size))
        {
            std::fprintf(stderr,
                         "zpk: archive '%s' is corrupted. could not resolve resource (%s)\n",
                         archivePath, entry.name);
            status = 1;
            // The cursor stays where it was and the walk goes on, so the remaining entries are
            // still visited.
            continue;
        }
        visit(entry, bytes, size);
        // The 12 bytes are the record's tag, its length and the inner size.
        cursor = offset + 12 + RoundUp4(size);
    }
    return status;
}

// A name that passes can only mean something directly inside the directory it is joined to, which
// extracting relies on.
bool IsPlainName(const char* name)
{
    return *name && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
           !std::strchr(name, '/');
}

// write may take fewer bytes than asked or be interrupted by a signal, so this advances by what
// was taken and tries again on EINTR. One call is given at most 1 GiB; having nothing to write is
// a success.
bool WriteAll(int fd, const unsigned char* bytes, uint64_t n)
{
    while (n > 0)
    {
        ssize_t done = write(fd, bytes, n > (1u << 30) ? (1u << 30) : (size_t)n);
        if (done < 0 && errno == EINTR)
        {
            continue;
        }
        if (done <= 0)
        {
            return false;
        }
        bytes += done;
        n -= (uint64_t)done;
    }
    return true;
}

// One data record of the archive to be written. The path decides where the bytes come from: a file
// to read, or the old archive when it is empty.
struct Item
{
    std::string name;
    std::string path;                    // a file to copy, or empty
    const unsigned char* kept = nullptr; // bytes kept from the existing archive
    uint64_t size = 0;
};

// Copies exactly size bytes of the file; a file that changed size since it was
// checked is an error, not a short record.
bool SerializeFile(ArchiveWriter& writer, const Item& item)
{
    FILE* in = std::fopen(item.path.c_str(), "rb");
    if (!in)
    {
        std::fprintf(stderr, "zpk: cannot serialize file '%s' (%s)\n", item.path.c_str(),
                     std::strerror(errno));
        return false;
    }
    unsigned char buffer[65536];
    uint64_t left = item.size;
    bool ok = true;
    while (left > 0 && ok)
    {
        size_t want = left < sizeof(buffer) ? (size_t)left : sizeof(buffer);
        size_t got = std::fread(buffer, 1, want, in);
        writer.WriteBytes(buffer, got);
        left -= got;
        // A short read ends the loop with left above zero, which counts as a changed size below.
        ok = got == want && !writer.Failed();
    }
    // One read past the expected size catches a file that has grown.
    bool changed = left != 0 || std::fgetc(in) != EOF;
    bool readError = std::ferror(in) != 0;
    std::fclose(in);
    // Write errors are not printed here: the caller reports them once, with the archive's name.
    if (writer.Failed())
    {
        return false;
    }
    if (readError || changed)
    {
        std::fprintf(stderr, "zpk: cannot serialize file '%s' (%s)\n", item.path.c_str(),
                     readError ? "read error" : "file changed size while being read");
        return false;
    }
    // The record header already announced the rounded length: 10 bytes of content are followed by
    // 2 zeros.
    writer.WritePadding(RoundUp4(item.size) - item.size);
    return true;
}

} // namespace

} // namespace Qel

using namespace Qel;

// Works in stages: check the inputs, collect the entries to keep, compute the layout, write. The
// target itself changes only in the final rename, so each earlier return leaves it as it was.
int Qel_ArchiveCreate(const char* archivePath, int count, const char* const* paths)
{
    // Check every input before touching the target.
    std::vector<Item> given;
    std::set<std::string> names;
    for (int i = 0; i < count; ++i)
    {
        Item item;
        item.path = paths[i];
        item.name = Qel_FileBaseName(paths[i]);
        struct stat info;
        if (stat(paths[i], &info) != 0)
        {
            std::fprintf(stderr, "zpk: cannot stat file '%s'\n", paths[i]);
            return 1;
        }
        if (!S_ISREG(info.st_mode) || !IsPlainName(item.name.c_str()))
        {
            std::fprintf(stderr, "zpk: cannot open '%s' for reading\n", paths[i]);
            return 1;
        }
        // The margin leaves room for rounding up and for the size field, so the record length
        // RoundUp4(size) + 4 still fits 32 bits.
        if ((uint64_t)info.st_size > 0xFFFFFFFFull - 16)
        {
            std::fprintf(stderr, "zpk: file '%s' is too large for an archive\n", paths[i]);
            return 1;
        }
        // Only base names are stored, so a/x.lua and b/x.lua would become the same entry.
        if (!names.insert(item.name).second)
        {
            std::fprintf(stderr, "zpk: more than one file is named '%s'\n", item.name.c_str());
            return 1;
        }
        item.size = (uint64_t)info.st_size;
        given.push_back(item);
    }

    // An existing archive is updated: its entries stay unless replaced by name.
    std::vector<Item> items;
    // Has to live until the writing is over, because kept items point into this mapping.
    MappedFile old;
    mode_t mode = 0;
    struct stat existing;
    if (stat(archivePath, &existing) == 0)
    {
        if (!S_ISREG(existing.st_mode) || !old.Open(archivePath))
        {
            std::fprintf(stderr, "zpk: cannot open archive '%s' for writing\n", archivePath);
            return 1;
        }
        // mkstemp creates its file with mode 0600, so the old archive's permission bits are
        // remembered and put on the replacement.
        mode = existing.st_mode & 07777;
        std::set<std::string> seen;
        int status = WalkArchive(
            archivePath, old,
            [&](const ArchiveReader::Entry& e, const unsigned char* bytes, uint32_t size)
            {
                if (seen.insert(e.name).second)
                {
                    Item kept;
                    kept.name = e.name;
                    kept.kept = bytes;
                    kept.size = size;
                    items.push_back(kept);
                }
            });
        // Rewriting a damaged archive would lose the entries that could not be read, so it is
        // refused.
        if (status != 0)
        {
            std::fprintf(stderr, "zpk: archive '%s' left unchanged\n", archivePath);
            return 1;
        }
    }
    else
    {
        // The mask can only be read by setting it, so it is put straight back. With a mask of 022
        // a new archive gets mode 0644.
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    for (const Item& item : given)
    {
        bool replaced = false;
        for (Item& slot : items)
        {
            if (slot.name == item.name)
            {
                // The new file takes the old entry's place in the order; names not seen before go
                // to the end.
                slot = item;
                replaced = true;
                break;
            }
        }
        if (!replaced)
        {
            items.push_back(item);
        }
    }

    // Lay the archive out; every offset must fit 32 bits.
    uint64_t indexLength = 4;
    for (const Item& item : items)
    {
        // Must equal what the writer emits for an entry: 12 bytes of type, offset and name length,
        // then the name with its terminator and padding. A 5-character name gives 4 + 16 = 20,
        // which is 12 + 5 + 3.
        indexLength += (item.name.size() & ~(size_t)3) + 16;
    }
    // Data starts after the 4-byte magic, the 8-byte index header and the index itself.
    uint64_t total = 12 + indexLength;
    for (const Item& item : items)
    {
        total += 12 + RoundUp4(item.size);
    }
    // The extra 8 bytes are the end record.
    if (indexLength > 0xFFFFFFFFull || total + 8 > 0xFFFFFFFFull)
    {
        std::fprintf(stderr, "zpk: archive '%s' would be too large\n", archivePath);
        return 1;
    }

    // The temporary file goes into the target's own directory, since rename cannot cross file
    // systems.
    std::string temp = archivePath;
    size_t slash = temp.rfind('/');
    temp = (slash == std::string::npos ? std::string() : temp.substr(0, slash + 1)) + "." +
           Qel_FileBaseName(archivePath) + ".XXXXXX";
    int fd = mkstemp(&temp[0]);
    FILE* stream = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!stream)
    {
        if (fd >= 0)
        {
            close(fd);
            unlink(temp.c_str());
        }
        std::fprintf(stderr, "zpk: cannot open archive '%s' for writing\n", archivePath);
        return 1;
    }
    ArchiveWriter writer;
    // Adopt also writes the magic, and from here on the writer owns the stream.
    writer.Adopt(stream);
    writer.WriteRecordHeader(ArchiveReader::kIndexTag, (uint32_t)indexLength);
    writer.WriteU32((uint32_t)items.size());
    // Hands out offsets in the order in which the next loop writes the records, so both loops must
    // walk items alike and advance by the same sizes.
    uint64_t offset = 12 + indexLength;
    for (const Item& item : items)
    {
        writer.WriteU32(ArchiveReader::kEntryType);
        writer.WriteU32((uint32_t)offset);
        writer.WriteString(item.name.data(), (uint32_t)item.name.size());
        offset += 12 + RoundUp4(item.size);
    }
    bool ok = true;
    for (const Item& item : items)
    {
        writer.WriteRecordHeader(ArchiveReader::kDataTag, (uint32_t)(RoundUp4(item.size) + 4));
        writer.WriteU32((uint32_t)item.size);
        if (item.path.empty())
        {
            writer.WriteBytes(item.kept, item.size);
            writer.WritePadding(RoundUp4(item.size) - item.size);
        }
        else if (!SerializeFile(writer, item))
        {
            ok = false;
            break;
        }
    }
    writer.WriteRecordHeader(ArchiveReader::kEndTag, 0);
    // A final position other than the computed one means the index offsets do not match the
    // records, so the file is given up.
    ok = ok && !writer.Failed() && writer.Tell() == total + 8;
    // The bytes are forced to disk before the rename gives them the archive's name.
    ok = ok && std::fflush(writer.Stream()) == 0 && fsync(fileno(writer.Stream())) == 0 &&
         fchmod(fileno(writer.Stream()), mode) == 0;
    // Close may change errno, so the value for the message is saved first.
    int savedErrno = errno;
    // Close stands first in the expression so that it runs even when ok is already false.
    ok = writer.Close() && ok;
    if (ok && std::rename(temp.c_str(), archivePath) != 0)
    {
        savedErrno = errno;
        ok = false;
    }
    if (!ok)
    {
        if (writer.Failed())
        {
            std::fprintf(stderr, "zpk: cannot write archive '%s' (%s)\n", archivePath,
                         std::strerror(savedErrno));
        }
        unlink(temp.c_str());
        return 1;
    }
    return 0;
}

int Qel_ArchiveList(const char* archivePath)
{
    MappedFile file;
    if (!file.Open(archivePath))
    {
        return 1;
    }
    return WalkArchive(archivePath, file,
                       [](const ArchiveReader::Entry& e, const unsigned char*, uint32_t size)
                       { std::printf("%7u %s\n", size, e.name); });
}

int Qel_ArchiveExtract(const char* directory, const char* archivePath, int* written)
{
    if (written)
    {
        *written = 0;
    }
    MappedFile file;
    if (!file.Open(archivePath))
    {
        return 1;
    }
    // Held open for the whole walk, so each openat lands in this same directory even if its path
    // is renamed meanwhile.
    int dir = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
    {
        std::fprintf(stderr, "zpk: cannot open directory '%s'\n", directory);
        return 1;
    }
    int status = 0;
    std::set<std::string> seen;
    int walked = WalkArchive(
        archivePath, file,
        [&](const ArchiveReader::Entry& e, const unsigned char* bytes, uint32_t size)
        {
            std::string target = std::string(directory) + "/" + e.name;
            if (!IsPlainName(e.name))
            {
                std::fprintf(stderr, "zpk: refusing to extract entry '%s': not a plain file name\n",
                             e.name);
                status = 1;
                return;
            }
            if (!seen.insert(e.name).second)
            {
                std::fprintf(stderr, "zpk: skipping second entry named '%s'\n", e.name);
                return;
            }
            // Never follow a link planted at the target: the file lands in the directory.
            int fd =
                openat(dir, e.name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0)
            {
                std::fprintf(stderr, "zpk: cannot open '%s' for writing\n", target.c_str());
                status = 1;
                return;
            }
            // The mode given to openat counts only for a file it creates; fchmod sets it on one
            // that was already there.
            bool ok = fchmod(fd, 0600) == 0 && WriteAll(fd, bytes, size);
            // Closes whatever happened before, and counts a failing close as a failed write.
            ok = close(fd) == 0 && ok;
            if (!ok)
            {
                std::fprintf(stderr, "zpk: cannot write '%s' (%s)\n", target.c_str(),
                             std::strerror(errno));
                status = 1;
                return;
            }
            if (written)
            {
                ++*written;
            }
        });
    close(dir);
    // Damage found by the walk and refusals by the visitor both end in a nonzero result.
    return walked != 0 ? walked : status;
}
