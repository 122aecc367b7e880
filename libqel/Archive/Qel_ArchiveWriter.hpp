#pragma once

#include <cstdint>
#include <cstdio>

namespace Qel
{

// Writes archive records to a stdio stream. Write errors are remembered rather
// than reported one by one: check Failed() before trusting the file.
class ArchiveWriter
{
public:
    ArchiveWriter() : fFile(nullptr), fPosition(0), fFailed(false) {}
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // Opens path with mode "wb" and writes the magic; the bytes written (4), or 0
    // after printing "zpk: cannot open archive '...' for writing".
    uint64_t Open(const char* path);
    // Takes over an already open stream (closed by Close or the destructor).
    uint64_t Adopt(FILE* file);

    void WriteRecordHeader(uint32_t tag, uint32_t length);
    void WriteU32(uint32_t value);
    void WriteString(const char* text, uint32_t n);
    void WriteBytes(const void* bytes, uint64_t n);
    void WritePadding(uint64_t n);
    uint64_t Tell() const { return fPosition; }
    bool Failed() const { return fFailed; }
    FILE* Stream() const { return fFile; }
    // Flushes and closes; false when any write failed.
    bool Close();

private:
    FILE* fFile;
    uint64_t fPosition;
    bool fFailed;
};

} // namespace Qel
