#include "PosixNetworkRequest.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace Korvel
{

namespace
{

// Body bytes are written to files in pieces of this size (curl hands them
// over in much smaller ones).
const std::size_t kWriteBufferSize = 1u << 20;
// A download's file is handed to the disk in steps of this size as it comes.
const std::int64_t kWriteBackStep = 8ll << 20;

} // namespace

MappedBody::~MappedBody()
{
    if (!fAdopted)
    {
        munmap(fMapping, fMappedLength);
    }
}

void MappedBody::PushTo(lua_State* L) const
{
    if (fAdopted)
    {
        lua_pushliteral(L, "");
        return;
    }
    Qel::LuaContext::PushStringInPlace(L, fMapping, fMappedLength, fSize, fAdopted);
}

void KorvelURLConnection::DiscardMemoryFile()
{
    if (fBodyFd >= 0)
    {
        close(fBodyFd);
        fBodyFd = -1;
    }
}

bool KorvelURLConnection::FlushBody()
{
    const int fd = BodyFd();
    std::size_t done = 0;
    while (done < fWriteBuffered)
    {
        const ssize_t n = write(fd, fWriteBuffer.data() + done, fWriteBuffered - done);
        if (n < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            fLocalError = Qel::FileErrorMessage(errno);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    fWritten += static_cast<std::int64_t>(fWriteBuffered);
    fWriteBuffered = 0;
    if (fTempFile.IsOpen() && fWritten - fSyncedTo >= kWriteBackStep)
    {
        // Start writing the file back now, without waiting: the fsync before
        // the rename then finds little left to do.
        sync_file_range(fTempFile.Descriptor(), fSyncedTo, fWritten - fSyncedTo,
                        SYNC_FILE_RANGE_WRITE);
        fSyncedTo = fWritten;
    }
    return true;
}

bool KorvelURLConnection::WriteBody(const char* data, std::size_t size)
{
    if (fWriteBuffer.empty())
    {
        fWriteBuffer.resize(kWriteBufferSize);
    }
    while (size > 0)
    {
        const std::size_t n = std::min(size, fWriteBuffer.size() - fWriteBuffered);
        std::memcpy(fWriteBuffer.data() + fWriteBuffered, data, n);
        fWriteBuffered += n;
        data += n;
        size -= n;
        if (fWriteBuffered == fWriteBuffer.size() && !FlushBody())
        {
            return false;
        }
    }
    return true;
}

bool KorvelURLConnection::MoveBodyToMemoryFile()
{
    const int fd = memfd_create("korvel-response", MFD_CLOEXEC);
    if (fd < 0)
    {
        return false;
    }
    // The body goes after room for a Lua string's header, so that the file
    // mapped at the end can become the string's block as it is.
    if (lseek(fd, static_cast<off_t>(Qel::LuaContext::kStringHeader), SEEK_SET) < 0)
    {
        close(fd);
        return false;
    }
    fBodyFd = fd;
    fWritten = 0;
    fWriteBuffered = 0;
    if (!WriteBody(fData.data(), fData.size()))
    {
        return false;
    }
    std::string().swap(fData);
    return true;
}

void KorvelURLConnection::DiscardTempFile()
{
    fTempFile.Discard();
}

} // namespace Korvel
