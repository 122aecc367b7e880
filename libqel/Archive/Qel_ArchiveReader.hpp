#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Qel
{

// Archive records start on 4-byte boundaries: n rounded up to one.
inline uint64_t RoundUp4(uint64_t n)
{
    return (n + 3) & ~(uint64_t)3;
}

// Cursor over an archive held in memory. Every read is checked against the
// archive's length: a read that would leave the archive fails, leaves the cursor
// where it was and marks the reader invalid, so a damaged file is read only as
// far as it is sound.
class ArchiveReader
{
public:
    enum : uint32_t
    {
        kMagic = 0x017A706B, // "kpz" 0x01 read little-endian
        kIndexTag = 1,
        kDataTag = 2,
        kEndTag = 0xFFFFFFFF,
        kEntryType = 1
    };

    // One index entry; name points into the archive and is NUL-terminated there.
    struct Entry
    {
        uint32_t type;
        uint32_t offset;
        const char* name;
        uint32_t nameLength;
    };

    ArchiveReader();

    bool Initialize(const void* buffer, uint64_t length);

    bool ReadRecordHeader(uint32_t& tag, uint32_t& length);
    bool ReadU32(uint32_t& value);
    // The name field: u32 n, n bytes, a 0 byte, padding to a multiple of 4.
    bool ReadString(const char*& text, uint32_t& n);
    // A data payload: u32 size, the bytes, padding to a multiple of 4.
    bool ReadData(const unsigned char*& bytes, uint32_t& size);
    bool Seek(int64_t offset, bool absolute);

    uint64_t Tell() const { return (uint64_t)(fCursor - fBase); }
    bool IsValid() const { return fValid; }

    // Reads the index record that must follow the magic. Entries are kept up to
    // the first one that does not fit the record or the file; returns false when
    // the index was damaged (entries may still hold the sound ones).
    // *indexEnd receives the offset just past the index record's last entry.
    static bool ReadIndex(const void* buffer, uint64_t length, std::vector<Entry>& entries,
                          uint64_t* indexEnd);

    // Locates a data record at offset: it must lie inside the file with tag 2 and
    // an inner size that fits its record.
    static bool ResolveData(const void* buffer, uint64_t length, uint64_t offset,
                            const unsigned char*& bytes, uint32_t& size);

private:
    bool Need(uint64_t n) const;

    const unsigned char* fCursor;
    const unsigned char* fBase;
    uint64_t fLength;
    bool fValid;
};

} // namespace Qel
