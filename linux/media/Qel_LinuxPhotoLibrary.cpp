#include "media/Qel_LinuxPhotoLibrary.hpp"

#include "Qel_LinuxLog.hpp"
#include "Qel_Text.hpp"
#include "graphics/Qel_LinuxImageWriter.hpp"
#include "system/Qel_LinuxDirectories.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

namespace Qel
{

namespace
{

// Fills the file at `temporary` (made, empty); false with `error` set.
using Filler = std::function<bool(const std::string& temporary, std::string& error)>;

// The one way a picture enters the library: the folder is made (with its
// parents), the content is written whole under a temporary name in it, and
// the file then takes the first free name <game>-<n><ending> by a hard link,
// which never replaces a file that appeared meanwhile. The log names it.
bool AddPicture(const std::string& folder, const std::string& gameName, const std::string& ending,
                const Filler& fill, std::string& error)
{
    error.clear();
    if (!LinuxDirectories::MakeDirectories(folder, &error))
    {
        error = "the pictures folder " + folder + " cannot be made: " + error;
        return false;
    }
    // The temporary name keeps the ending: the image writer picks the
    // format by it.
    std::string temporary = folder + "/.korvel-save-XXXXXX" + ending;
    const int fd = mkstemps(&temporary[0], int(ending.size()));
    if (fd < 0)
    {
        error = std::string(std::strerror(errno)) + " (" + folder + ")";
        return false;
    }
    fchmod(fd, 0644);
    close(fd);
    if (!fill(temporary, error))
    {
        unlink(temporary.c_str());
        return false;
    }
    const std::string game = gameName.empty() ? "korvel" : gameName;
    for (int n = 1; n < 100000; ++n)
    {
        const std::string name = game + "-" + std::to_string(n) + ending;
        const std::string path = folder + "/" + name;
        bool placed = link(temporary.c_str(), path.c_str()) == 0;
        if (!placed && errno != EEXIST)
        {
            // A file system without hard links: a free name, then a rename.
            struct stat info;
            if (lstat(path.c_str(), &info) == 0)
            {
                continue;
            }
            placed = std::rename(temporary.c_str(), path.c_str()) == 0;
            if (!placed)
            {
                error = std::string(std::strerror(errno)) + " (" + path + ")";
                unlink(temporary.c_str());
                return false;
            }
        }
        if (placed)
        {
            unlink(temporary.c_str());
            Qel_LogPrintf("Saved %s in the pictures folder\n", name.c_str());
            return true;
        }
    }
    unlink(temporary.c_str());
    error = "no free file name in " + folder;
    return false;
}

bool CopyFile(const char* from, const std::string& to, std::string& error)
{
    std::FILE* in = std::fopen(from, "rb");
    std::FILE* out = in ? std::fopen(to.c_str(), "wb") : nullptr;
    bool ok = in && out;
    char buffer[65536];
    while (ok)
    {
        const std::size_t got = std::fread(buffer, 1, sizeof(buffer), in);
        if (got == 0)
        {
            ok = !std::ferror(in);
            break;
        }
        ok = std::fwrite(buffer, 1, got, out) == got;
    }
    const int saved = errno;
    ok = (out ? std::fclose(out) == 0 : false) && ok;
    if (in)
    {
        std::fclose(in);
    }
    if (!ok)
    {
        error = std::string(from) + " could not be copied: " + std::strerror(saved ? saved : errno);
    }
    return ok;
}

} // namespace

bool CopyToPhotoLibrary(const std::string& folder, const std::string& gameName,
                        const char* filePath)
{
    if (!filePath)
    {
        return false;
    }
    // The copy keeps the file's own ending, in lower case.
    std::string ending;
    const char* dot = std::strrchr(filePath, '.');
    const char* slash = std::strrchr(filePath, '/');
    if (dot && (!slash || dot > slash))
    {
        ending = Text::Lower(dot);
    }
    std::string error;
    const bool ok = AddPicture(
        folder, gameName, ending,
        [filePath](const std::string& temporary, std::string& failure)
        { return CopyFile(filePath, temporary, failure); },
        error);
    if (!ok)
    {
        QEL_LINUX_LOG("ERROR: media.save(): %s", error.c_str());
    }
    return ok;
}

bool WriteToPhotoLibrary(const std::string& folder, const std::string& gameName,
                         PlatformBitmap* bitmap, std::string& error)
{
    error.clear();
    if (!bitmap)
    {
        error = "nothing to write";
        return false;
    }
    return AddPicture(
        folder, gameName, ".png",
        [bitmap](const std::string& temporary, std::string& failure)
        { return LinuxImageWriter::Write(*bitmap, temporary, 1.f, failure); },
        error);
}

} // namespace Qel
