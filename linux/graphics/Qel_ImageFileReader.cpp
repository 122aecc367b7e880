/*
 * Loads a whole file into a byte vector: opens it, checks what was opened, sizes the vector and
 * reads until it is full. Each failure after opening closes the descriptor before returning, so a
 * new exit has to do the same.
 */
#include "graphics/Qel_ImageFileReader.hpp"

#include <cerrno>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Qel
{

namespace ImageFileReader
{

bool Read(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error)
{
    const int fd = path.empty() ? -1 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        error = "cannot open file";
        return false;
    }
    struct stat info;
    // Asked of the open descriptor, not of the path, so the answer is about the very file read
    // below.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        close(fd);
        error = "not a file";
        return false;
    }
    // Far beyond any image a texture can take, even reduced.
    const off_t kMaxFileBytes = off_t(1) << 30;
    if (info.st_size > kMaxFileBytes)
    {
        close(fd);
        error = "the file is too large for an image";
        return false;
    }
    try
    {
        bytes.resize(std::size_t(info.st_size));
    }
    catch (const std::bad_alloc&)
    {
        close(fd);
        error = "not enough memory to decode the image";
        return false;
    }
    std::size_t done = 0;
    // read may deliver less than asked, so each turn goes on from done; 0 means the file ended
    // early.
    while (done < bytes.size())
    {
        const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            break;
        }
        done += std::size_t(n);
    }
    close(fd);
    if (done != bytes.size())
    {
        bytes.clear();
        error = "cannot read file";
        return false;
    }
    return true;
}

} // namespace ImageFileReader

} // namespace Qel
