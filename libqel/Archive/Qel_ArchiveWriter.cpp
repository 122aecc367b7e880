/*
 * Emits archive records as little-endian numbers and byte runs padded to 4. Output passes through
 * WriteBytes, which counts the position and latches the first failure, so a caller can write a
 * whole archive and check once. Open and Adopt start a stream with the magic; Close or the
 * destructor ends it.
 */
#include "Qel_ArchiveWriter.hpp"

#include "Qel_ArchiveReader.hpp"

namespace Qel
{

ArchiveWriter::~ArchiveWriter()
{
    Close();
}

uint64_t ArchiveWriter::Open(const char* path)
{
    FILE* file = std::fopen(path, "wb");
    if (!file)
    {
        std::fprintf(stderr, "zpk: cannot open archive '%s' for writing\n", path);
        return 0;
    }
    return Adopt(file);
}

uint64_t ArchiveWriter::Adopt(FILE* file)
{
    // A stream still held is closed before the position and the failure flag start afresh.
    Close();
    fFile = file;
    fPosition = 0;
    fFailed = false;
    WriteU32(ArchiveReader::kMagic);
    return fFailed ? 0 : fPosition;
}

void ArchiveWriter::WriteBytes(const void* bytes, uint64_t n)
{
    // Writing without a stream counts as a failure too.
    if (!fFile || fFailed)
    {
        fFailed = true;
        return;
    }
    if (n > 0 && std::fwrite(bytes, 1, (size_t)n, fFile) != (size_t)n)
    {
        fFailed = true;
        return;
    }
    fPosition += n;
}

void ArchiveWriter::WriteU32(uint32_t value)
{
    unsigned char b[4] = {(unsigned char)value, (unsigned char)(value >> 8),
                          (unsigned char)(value >> 16), (unsigned char)(value >> 24)};
    WriteBytes(b, 4);
}

void ArchiveWriter::WriteRecordHeader(uint32_t tag, uint32_t length)
{
    WriteU32(tag);
    WriteU32(length);
}

void ArchiveWriter::WritePadding(uint64_t n)
{
    static const unsigned char zeros[4] = {0, 0, 0, 0};
    // The mask keeps the length within the 4 zero bytes.
    WriteBytes(zeros, n & 3);
}

void ArchiveWriter::WriteString(const char* text, uint32_t n)
{
    WriteU32(n);
    WriteBytes(text, n);
    static const unsigned char zeros[4] = {0, 0, 0, 0};
    // A 5-byte text is followed by 3 zeros, an 8-byte text by 4.
    WriteBytes(zeros, 4 - (n & 3)); // the terminator plus padding
}

bool ArchiveWriter::Close()
{
    if (!fFile)
    {
        return !fFailed;
    }
    if (std::fclose(fFile) != 0)
    {
        fFailed = true;
    }
    fFile = nullptr;
    return !fFailed;
}

} // namespace Qel
