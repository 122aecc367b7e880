/*
 * Parses the archive's binary layout in place, checking lengths against the buffer before using
 * the bytes they cover. ReadIndex runs two cursors: one over the whole buffer for the record
 * header and count, and one that stops at the record's end for the entries. ResolveData needs no
 * cursor and turns an entry's offset into its data. Names and data point into the buffer, which
 * must outlive them. After a failed read, later reads fail too until Initialize or Seek succeeds.
 */
#include "Qel_ArchiveReader.hpp"

#include <cstring>

namespace Qel
{

namespace
{

// Assembles little-endian bytes one by one, so p needs no alignment and the host's byte order does
// not matter.
uint32_t GetU32(const unsigned char* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

} // namespace

ArchiveReader::ArchiveReader() : fCursor(nullptr), fBase(nullptr), fLength(0), fValid(false) {}

bool ArchiveReader::Initialize(const void* buffer, uint64_t length)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(buffer);
    if (!bytes || length < 5 || GetU32(bytes) != kMagic)
    {
        return false;
    }
    fBase = bytes;
    fCursor = bytes + 4;
    fLength = length;
    fValid = true;
    return true;
}

bool ArchiveReader::Need(uint64_t n) const
{
    // The cursor never passes the end, so the subtraction cannot wrap, whereas adding a huge n to
    // the position could.
    return fValid && n <= fLength - Tell();
}

bool ArchiveReader::ReadRecordHeader(uint32_t& tag, uint32_t& length)
{
    if (!Need(8))
    {
        fValid = false;
        return false;
    }
    tag = GetU32(fCursor);
    length = GetU32(fCursor + 4);
    fCursor += 8;
    return true;
}

bool ArchiveReader::ReadU32(uint32_t& value)
{
    if (!Need(4))
    {
        fValid = false;
        return false;
    }
    value = GetU32(fCursor);
    fCursor += 4;
    return true;
}

bool ArchiveReader::ReadString(const char*& text, uint32_t& n)
{
    if (!Need(4))
    {
        fValid = false;
        return false;
    }
    uint32_t count = GetU32(fCursor);
    // The count excludes the terminating NUL, but the padded field includes it: a count of 5 gives
    // a field of 8, and the cursor moves 12 bytes. The sum is 64-bit so that the largest count
    // does not wrap to 0.
    uint64_t field = RoundUp4((uint64_t)count + 1);
    if (!Need(4 + field) || fCursor[4 + count] != 0)
    {
        fValid = false;
        return false;
    }
    text = reinterpret_cast<const char*>(fCursor + 4);
    n = count;
    fCursor += 4 + field;
    return true;
}

bool ArchiveReader::ReadData(const unsigned char*& bytes, uint32_t& size)
{
    if (!Need(4))
    {
        fValid = false;
        return false;
    }
    uint32_t count = GetU32(fCursor);
    // A count of 5 gives a field of 8, so the cursor moves 12 bytes, or 9 when the padding is
    // absent.
    uint64_t field = RoundUp4(count);
    if (!Need(4 + (uint64_t)count))
    {
        fValid = false;
        return false;
    }
    bytes = fCursor + 4;
    size = count;
    // The final padding may be missing from a file cut short; the bytes are whole.
    fCursor += Need(4 + field) ? 4 + field : 4 + (uint64_t)count;
    return true;
}

bool ArchiveReader::Seek(int64_t offset, bool absolute)
{
    if (!fBase)
    {
        return false;
    }
    int64_t target = absolute ? offset : (int64_t)Tell() + offset;
    // The end itself is refused as a target, and a refused seek leaves the cursor where it was.
    if (target < 0 || (uint64_t)target >= fLength)
    {
        return false;
    }
    fCursor = fBase + target;
    fValid = true;
    return true;
}

bool ArchiveReader::ReadIndex(const void* buffer, uint64_t length, std::vector<Entry>& entries,
                              uint64_t* indexEnd)
{
    entries.clear();
    if (indexEnd)
    {
        *indexEnd = 0;
    }
    ArchiveReader reader;
    uint32_t tag = 0, recordLength = 0, count = 0;
    if (!reader.Initialize(buffer, length) || !reader.ReadRecordHeader(tag, recordLength) ||
        tag != kIndexTag)
    {
        return false;
    }
    // The record must lie inside the file; entries are read only inside the record.
    uint64_t recordEnd = 12 + (uint64_t)recordLength;
    // The length counts what follows its own field, from byte 12 on, so it must cover at least the
    // four-byte entry count. With an unusable length the buffer's end takes over as the limit, and
    // entries can still be read although the result is false.
    bool sound = recordLength >= 4 && recordEnd <= length;
    if (!sound)
    {
        recordEnd = length;
    }
    if (!reader.ReadU32(count))
    {
        return false;
    }
    // Each entry takes at least 16 bytes, so a count the record cannot hold is a
    // damaged index rather than a reason to allocate.
    uint64_t room = recordEnd > 16 ? (recordEnd - 16) / 16 : 0;
    // A record length of 52 ends at byte 64, which leaves room for (64 - 16) / 16 = 3 entries. A
    // larger count limits only the reservation; the loop still reads until an entry fails.
    if (count > room)
    {
        sound = false;
    }
    entries.reserve((size_t)(count < room ? count : room));
    ArchiveReader inside;
    // Entries start at byte 16, after the magic, tag, length and count. An empty index ends right
    // there, so Seek refuses and the loop is skipped.
    if (!inside.Initialize(buffer, recordEnd) || !inside.Seek(16, true))
    {
        count = 0;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        Entry entry;
        if (!inside.ReadU32(entry.type) || !inside.ReadU32(entry.offset) ||
            !inside.ReadString(entry.name, entry.nameLength))
        {
            sound = false;
            break;
        }
        entries.push_back(entry);
        if (indexEnd)
        {
            *indexEnd = inside.Tell();
        }
    }
    if (indexEnd && entries.empty())
    {
        *indexEnd = 16;
    }
    return sound;
}

bool ArchiveReader::ResolveData(const void* buffer, uint64_t length, uint64_t offset,
                                const unsigned char*& bytes, uint32_t& size)
{
    const unsigned char* base = static_cast<const unsigned char*>(buffer);
    if (!base || offset > length || length - offset < 12)
    {
        return false;
    }
    const unsigned char* record = base + offset;
    uint32_t recordLength = GetU32(record + 4);
    uint32_t inner = GetU32(record + 8);
    // In a buffer of 100 bytes, a record at offset 80 may have a length of at most 100 - 80 - 8 =
    // 12, and so an inner size of at most 8, which ends exactly at 100.
    if (GetU32(record) != kDataTag || (uint64_t)recordLength > length - offset - 8 ||
        (uint64_t)inner + 4 > recordLength)
    {
        return false;
    }
    bytes = record + 12;
    size = inner;
    return true;
}

} // namespace Qel
