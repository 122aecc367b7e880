/*
 * Turns a base-directory code and a file name into a path on the host, and makes the writable
 * folders when a path in them is asked for. The setters only store text, and an empty field means
 * "not set", so the folder getters fall back to XDG variables, the user's home or the install
 * prefix at the time of the call. ResolvePath picks the folder and JoinInside builds the path
 * below it. An empty string means "no result" throughout, and JoinInside hands an empty directory
 * on as an empty path.
 */
#include "system/Qel_LinuxDirectories.hpp"

#include "Qel_FileUtils.hpp"
#include "Qel_LinuxLog.hpp"
#include "Qel_MPlatform.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Qel
{

namespace
{

// The size test keeps the root alive: "/games//" becomes "/games", while "/" and "//" both end as
// "/".
std::string StripTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
    {
        path.pop_back();
    }
    return path;
}

// Null and empty input give an empty string, which the fields treat as "not set". realpath also
// resolves links and "..", but it succeeds only for a path that exists.
std::string AbsolutePath(const char* path)
{
    if (!path || !*path)
    {
        return std::string();
    }
    if (char* real = realpath(path, nullptr))
    {
        std::string result(real);
        // realpath allocates the buffer itself when given null, and the caller has to free it.
        std::free(real);
        return result;
    }
    // The path does not exist yet or cannot be resolved, so it is only made absolute by text: with
    // the working directory "/work", "out/" becomes "/work/out". Links and ".." parts stay as they
    // are, and a relative path stays relative if getcwd fails.
    std::string result(path);
    if (result[0] != '/')
    {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof(cwd)))
        {
            result = std::string(cwd) + "/" + result;
        }
    }
    return StripTrailingSlashes(result);
}

// The root has no last component and gives an empty string, which SafeFolderName then turns into
// "game".
std::string LastPathComponent(const std::string& path)
{
    std::string p = StripTrailingSlashes(path);
    std::string::size_type slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Works on the text alone: "/usr/bin" gives "/usr", "/usr" gives "/", and a bare "usr" gives ".".
std::string DirName(const std::string& path)
{
    std::string p = StripTrailingSlashes(path);
    std::string::size_type slash = p.rfind('/');
    if (slash == std::string::npos)
    {
        return ".";
    }
    return slash == 0 ? "/" : p.substr(0, slash);
}

// A usable folder name for the per-game directories.
std::string SafeFolderName(const std::string& name)
{
    // The name becomes a single component below "/korvel/", so a slash or a dot name would put the
    // game's data in some other folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    {
        return "game";
    }
    return name;
}

// An unset or empty HOME falls through to the user database, and a user without a folder there
// gets /tmp, so the answer is not empty.
std::string UserHome()
{
    const char* home = std::getenv("HOME");
    if (home && *home)
    {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()))
    {
        if (entry->pw_dir && *entry->pw_dir)
        {
            return entry->pw_dir;
        }
    }
    return "/tmp";
}

// An XDG base directory: the variable when it holds an absolute path (the XDG
// base-directory rules say relative ones are to be ignored),
// else the fallback below the user's home.
std::string XdgDirectory(const char* variable, const char* fallbackBelowHome)
{
    const char* value = std::getenv(variable);
    // Testing the first character rejects an empty value together with a relative one.
    if (value && value[0] == '/')
    {
        return StripTrailingSlashes(value);
    }
    return UserHome() + "/" + fallbackBelowHome;
}

bool IsDirectory(const std::string& path)
{
    struct stat info;
    // stat follows links, so a link to a folder counts as a folder.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// An empty path, the "no result" of the path functions, counts as absent, and so does a link whose
// target is gone.
bool PathExists(const std::string& path)
{
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

} // namespace

void LinuxDirectories::SetResourceDirectory(const char* path)
{
    fResourceDirectory = AbsolutePath(path);
    // The folder names the game until SetGameName is called: "/games/Chess/" gives "Chess", and
    // setting another folder later renames it again. DataRoot and CacheRoot contain this name, so
    // they move with it.
    if (fGameName.empty() || fGameNameFromFolder)
    {
        fGameName = SafeFolderName(LastPathComponent(fResourceDirectory));
        fGameNameFromFolder = true;
    }
}

void LinuxDirectories::SetHomeDirectory(const char* path)
{
    fHomeDirectory = AbsolutePath(path);
}

void LinuxDirectories::SetGameName(const char* name)
{
    // A null or empty name becomes "game" and does not bring the folder's name back. Clearing the
    // flag keeps later calls of SetResourceDirectory from replacing the name.
    fGameName = SafeFolderName(name ? name : "");
    fGameNameFromFolder = false;
}

void LinuxDirectories::SetPluginsDirectory(const char* path)
{
    fPluginsDirectory = AbsolutePath(path);
}

int LinuxDirectories::RemoveStaleTemporaries(std::int64_t startNanoseconds) const
{
    int removed = 0;
    // The data root holds Documents and Application Support; the cache root
    // the caches and the temporary folder (one folder under --home).
    const std::string data = DataRoot();
    const std::string cache = CacheRoot();
    if (!data.empty())
    {
        removed += Qel_RemoveStaleTemporaries(data, startNanoseconds);
    }
    // With a home directory set both roots are the same folder, and the comparison keeps it from
    // being swept twice.
    if (!cache.empty() && cache != data)
    {
        removed += Qel_RemoveStaleTemporaries(cache, startNanoseconds);
    }
    if (removed > 0)
    {
        QEL_LINUX_LOG("Removed %d temporary file(s) left by an interrupted write", removed);
    }
    return removed;
}

std::string LinuxDirectories::DataRoot() const
{
    // A home directory is used as it is, without the game's name below it. Otherwise
    // HOME=/home/user and the game "Chess" give "/home/user/.local/share/korvel/Chess" when
    // XDG_DATA_HOME is not set.
    if (!fHomeDirectory.empty())
    {
        return fHomeDirectory;
    }
    return XdgDirectory("XDG_DATA_HOME", ".local/share") + "/korvel/" + fGameName;
}

std::string LinuxDirectories::CacheRoot() const
{
    if (!fHomeDirectory.empty())
    {
        return fHomeDirectory;
    }
    return XdgDirectory("XDG_CACHE_HOME", ".cache") + "/korvel/" + fGameName;
}

std::string LinuxDirectories::InstallPrefix(bool& known)
{
    // The executable stays where it is: read once (a resource a game looks
    // for and does not ship is looked for here on every call).
    struct Prefix
    {
        bool known = false;
        std::string path;
    };
    // The initialiser of a function-local static runs once, even when several threads arrive
    // together, and later calls copy the stored result.
    static const Prefix prefix = []
    {
        Prefix p;
        char executable[PATH_MAX];
        // readlink does not terminate the text, so one byte of the buffer is held back for the
        // zero written below.
        const ssize_t length = readlink("/proc/self/exe", executable, sizeof(executable) - 1);
        p.known = length > 0;
        if (p.known)
        {
            executable[length] = '\0';
            // The first DirName removes the program's name and the second its folder:
            // "/usr/bin/korvel" gives "/usr".
            p.path = DirName(DirName(executable));
            // The root is stored as an empty string so that appending "/lib" gives "/lib" and not
            // "//lib". An empty prefix is therefore a valid answer, and only `known` tells it from
            // a failure.
            if (p.path == "/")
            {
                p.path.clear();
            }
        }
        return p;
    }();
    known = prefix.known;
    return prefix.path;
}

void LinuxDirectories::SetEngineResourceDirectory(const char* path)
{
    fEngineResourceDirectory = AbsolutePath(path);
}

std::string LinuxDirectories::PluginsDirectory() const
{
    if (!fPluginsDirectory.empty())
    {
        return fPluginsDirectory;
    }
    bool known = false;
    std::string install = InstallPrefix(known);
    // The test is on `known` and not on an empty prefix, because a program in "/bin" has an empty
    // prefix and still gets "/lib/korvel/plugins".
    return known ? install + "/lib/korvel/plugins" : std::string();
}

std::string LinuxDirectories::EngineResourceDirectory() const
{
    if (!fEngineResourceDirectory.empty())
    {
        return fEngineResourceDirectory;
    }
    bool known = false;
    std::string install = InstallPrefix(known);
    return known ? install + "/share/korvel/resources" : std::string();
}

// ---------------------------------------------------------------- path helpers

std::string LinuxDirectories::JoinInside(const std::string& directory, const char* filename)
{
    // An unset folder must not turn into a path from the root, so it gives no result whatever the
    // file name is.
    if (directory.empty())
    {
        return std::string();
    }
    // A null name asks for the directory itself; an empty name ends up with the same answer
    // through the loop.
    if (!filename)
    {
        return directory;
    }
    std::vector<std::string> parts;
    const char* p = filename;
    while (*p)
    {
        const char* end = std::strchr(p, '/');
        std::string part = end ? std::string(p, end) : std::string(p);
        // ".." cancels the part before it by text, without asking the file system. Below "/data",
        // "a/../b//c" gives "/data/b/c", while "a/../../b" finds nothing left to cancel and gives
        // an empty result.
        if (part == "..")
        {
            if (parts.empty())
            {
                return std::string();
            }
            parts.pop_back();
        }
        else if (!part.empty() && part != ".")
        {
            parts.push_back(part);
        }
        if (!end)
        {
            break;
        }
        p = end + 1;
    }
    // The root is emptied because each part brings its own slash, which would otherwise give
    // "//name". The return line puts "/" back when there were no parts.
    std::string path = directory == "/" ? std::string() : directory;
    for (const std::string& part : parts)
    {
        path += "/";
        path += part;
    }
    return path.empty() ? "/" : path;
}

bool LinuxDirectories::MakeDirectories(const std::string& path, std::string* error)
{
    if (path.empty())
    {
        if (error)
        {
            *error = "empty path";
        }
        return false;
    }
    if (IsDirectory(path))
    {
        return true;
    }
    std::string partial;
    std::string::size_type start = 0;
    // Each round tests one longer prefix: "/a/b" gives "", "/a" and "/a/b". The empty prefix comes
    // from the leading slash and is skipped.
    while (start <= path.size())
    {
        std::string::size_type slash = path.find('/', start);
        std::string::size_type end = slash == std::string::npos ? path.size() : slash;
        partial = path.substr(0, end);
        if (!partial.empty() && !IsDirectory(partial))
        {
            // EEXIST is no failure here, since another process may have made the folder after the
            // test above. Parents have to come first because mkdir makes one level only.
            if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            {
                if (error)
                {
                    *error = std::strerror(errno);
                }
                return false;
            }
        }
        if (slash == std::string::npos)
        {
            break;
        }
        start = slash + 1;
    }
    // EEXIST is also what mkdir reports when a plain file has the name, so the loop can end
    // without a folder. This last test catches that case.
    if (!IsDirectory(path))
    {
        if (error)
        {
            *error = std::strerror(ENOTDIR);
        }
        return false;
    }
    return true;
}

std::string LinuxDirectories::AppendPathComponent(const char* filename,
                                                  const std::string& directory) const
{
    return JoinInside(directory, filename);
}

std::string LinuxDirectories::PathForResourceFile(const char* filename) const
{
    return JoinInside(fResourceDirectory, filename);
}

std::string LinuxDirectories::PathForDocumentsFile(const char* filename) const
{
    std::string directory = DataRoot() + "/Documents";
    std::string error;
    // A failure is only logged and the path is still returned, so the caller meets the problem
    // when it opens the file. PathForApplicationSupportFile and PathForTemporaryFile do the same.
    if (!MakeDirectories(directory, &error))
    {
        QEL_LINUX_LOG("ERROR: failed to create documents directory: %s (%s)", directory.c_str(),
                      error.c_str());
    }
    return AppendPathComponent(filename, directory);
}

std::string LinuxDirectories::PathForApplicationSupportFile(const char* filename) const
{
    std::string directory = DataRoot() + "/Application Support";
    std::string error;
    if (!MakeDirectories(directory, &error))
    {
        QEL_LINUX_LOG("ERROR: failed to create application support directory: %s (%s)",
                      directory.c_str(), error.c_str());
    }
    return AppendPathComponent(filename, directory);
}

std::string LinuxDirectories::CachesDirectoryPath() const
{
    return CacheRoot();
}

std::string LinuxDirectories::PathForTemporaryFile(const char* filename) const
{
    std::string directory = CacheRoot() + "/tmp";
    std::string error;
    if (!MakeDirectories(directory, &error))
    {
        QEL_LINUX_LOG("ERROR: failed to create temporary directory: %s (%s)", directory.c_str(),
                      error.c_str());
    }
    return AppendPathComponent(filename, directory);
}

std::string LinuxDirectories::PathForPluginsFile(const char* filename) const
{
    return JoinInside(PluginsDirectory(), filename);
}

// Unlike the documents and temporary paths, a folder that cannot be used gives an empty path here,
// and nothing is logged.
std::string LinuxDirectories::CachesSubdirectoryFile(const char* subdirectory,
                                                     const char* filename) const
{
    std::string directory = AppendPathComponent(subdirectory, CachesDirectoryPath());
    if (PathExists(directory) ? !IsDirectory(directory) : !MakeDirectories(directory))
    {
        // Something that is no folder is in the way, or it cannot be made.
        return std::string();
    }
    return AppendPathComponent(filename, directory);
}

std::string LinuxDirectories::ResolvePath(const char* filename, int baseDir, int flags) const
{
    std::string path;
    switch (baseDir)
    {
    case MPlatform::kResourceDir:
    {
        path = PathForResourceFile(filename);
        // The game's own file wins over the engine's, and the plugins folder comes last. A null
        // name asks for a folder and skips the engine's one.
        if (!PathExists(path) && filename)
        {
            path = JoinInside(EngineResourceDirectory(), filename);
        }
        if (!PathExists(path))
        {
            path = PathForPluginsFile(filename);
            if (!PathExists(path))
            {
                // A resource found in none of the folders gives an empty path even without
                // kTestFileExists, while the other codes return paths of files that need not exist
                // yet.
                path.clear();
            }
        }
        break;
    }
    case MPlatform::kTmpDir:
        path = PathForTemporaryFile(filename);
        break;
    case MPlatform::kSystemResourceDir:
        path = JoinInside(fResourceDirectory, filename);
        break;
    case MPlatform::kDirectory4:
        path = JoinInside(fDirectory4, filename);
        break;
    case MPlatform::kDirectory5:
        path = JoinInside(fDirectory5, filename);
        break;
    case MPlatform::kCachesDir:
        path = CachesSubdirectoryFile("Caches", filename);
        break;
    case MPlatform::kSystemCachesDir:
        path = CachesSubdirectoryFile(".system", filename);
        break;
    case MPlatform::kPluginsDir:
        path = PathForPluginsFile(filename);
        break;
    case MPlatform::kApplicationSupportDir:
        path = PathForApplicationSupportFile(filename);
        break;
    case MPlatform::kDocumentsDir:
    case MPlatform::kInternalDocumentsDir:
    case MPlatform::kVirtualTexturesDir:
    // An unknown code is treated as the documents folder, which is created if needed.
    default:
        path = PathForDocumentsFile(filename);
        break;
    }
    if ((flags & MPlatform::kTestFileExists) && !PathExists(path))
    {
        path.clear();
    }
    return path;
}

// The field is mutable, which lets a const object take the new path. The text is kept as given,
// without AbsolutePath, and null clears it, after which ResolvePath has no result for kDirectory4.
void LinuxDirectories::SetDirectory4Path(const char* path) const
{
    fDirectory4 = path ? path : "";
}

void LinuxDirectories::SetDirectory5Path(const char* path) const
{
    fDirectory5 = path ? path : "";
}

bool LinuxDirectories::FileExists(const char* path)
{
    return path && PathExists(path);
}

bool LinuxDirectories::ValidateResourceFile(const char* filename, long long size) const
{
    // A null name would otherwise resolve to the game folder itself. Zero is a valid size and
    // matches an empty file.
    if (!filename || size < 0)
    {
        return false;
    }
    std::string path = PathForResourceFile(filename);
    struct stat info;
    // Whole bytes compared as integers: no narrowing to a float, which could
    // not tell neighbouring sizes above 16 MiB apart.
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           static_cast<long long>(info.st_size) == size;
}

// The game's name is not added, so without a home directory all games share one pictures folder.
std::string LinuxDirectories::PicturesDirectory() const
{
    if (!fHomeDirectory.empty())
    {
        return fHomeDirectory + "/Pictures";
    }
    return XdgDirectory("XDG_PICTURES_DIR", "Pictures");
}

} // namespace Qel
