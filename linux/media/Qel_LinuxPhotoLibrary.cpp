#include "media/Qel_LinuxPhotoLibrary.hpp"

#include "Qel_LinuxLog.hpp"
#include "graphics/Qel_LinuxImageWriter.hpp"
#include "system/Qel_LinuxDirectories.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Qel
{

bool CopyToPhotoLibrary(const std::string& folder, const std::string& gameName,
                        const char* filePath)
{
    // A copy in the pictures folder, <game>-<n> with the file's own ending
    // (lower case), written under a temporary name and renamed into place.
    if (!filePath)
    {
        return false;
    }
    std::string ending;
    const char* dot = std::strrchr(filePath, '.');
    const char* slash = std::strrchr(filePath, '/');
    if (dot && (!slash || dot > slash))
    {
        for (const char* c = dot; *c; ++c)
        {
            ending += char(std::tolower(static_cast<unsigned char>(*c)));
        }
    }
    std::string error;
    if (!LinuxDirectories::MakeDirectories(folder, &error))
    {
        QEL_LINUX_LOG("ERROR: media.save(): the pictures folder %s cannot be made: %s",
                      folder.c_str(), error.c_str());
        return false;
    }
    const std::string game = gameName.empty() ? "korvel" : gameName;
    for (int n = 1; n < 100000; ++n)
    {
        const std::string path = folder + "/" + game + "-" + std::to_string(n) + ending;
        struct stat info;
        if (lstat(path.c_str(), &info) == 0)
        {
            continue;
        }
        const std::string temporary = folder + "/.korvel-save-" + std::to_string(getpid());
        FILE* in = std::fopen(filePath, "rb");
        FILE* out = in ? std::fopen(temporary.c_str(), "wb") : nullptr;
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
        ok = (out ? std::fclose(out) == 0 : false) && ok;
        if (in)
        {
            std::fclose(in);
        }
        ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
        if (!ok)
        {
            QEL_LINUX_LOG("ERROR: media.save(): %s could not be copied to %s: %s", filePath,
                          path.c_str(), std::strerror(errno));
            unlink(temporary.c_str());
            return false;
        }
        Qel_LogPrintf("Saved %s-%d%s in the pictures folder\n", game.c_str(), n, ending.c_str());
        return true;
    }
    QEL_LINUX_LOG("ERROR: media.save(): no free file name in %s", folder.c_str());
    return false;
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
    // No photo library here: PNG files <game>-<n>.png in the pictures
    // folder, n the first number not yet taken.
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
    {
        error = std::string(std::strerror(errno)) + " (" + folder + ")";
        return false;
    }
    const std::string game = gameName.empty() ? "korvel" : gameName;
    for (int n = 1; n < 100000; ++n)
    {
        const std::string path = folder + "/" + game + "-" + std::to_string(n) + ".png";
        struct stat info;
        if (lstat(path.c_str(), &info) != 0)
        {
            const bool ok = LinuxImageWriter::Write(*bitmap, path, 1.f, error);
            if (ok)
            {
                Qel_LogPrintf("Saved %s-%d.png in the pictures folder\n", game.c_str(), n);
            }
            return ok;
        }
    }
    error = "no free file name in " + folder;
    return false;
}

} // namespace Qel
