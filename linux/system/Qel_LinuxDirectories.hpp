#pragma once

#include <cstdint>
#include <string>

namespace Qel
{

// The folders of the Linux host and the paths of files in them (the layout is
// described beside LinuxPlatform). The setters make relative folders absolute.
class LinuxDirectories
{
public:
    void SetResourceDirectory(const char* path);
    void SetHomeDirectory(const char* path);
    // The per-game folder name; by default the game folder's own name.
    void SetGameName(const char* name);
    void SetPluginsDirectory(const char* path);
    void SetEngineResourceDirectory(const char* path);
    void SetDirectory4Path(const char* path) const;
    void SetDirectory5Path(const char* path) const;

    const std::string& ResourceDirectory() const { return fResourceDirectory; }
    const std::string& HomeDirectory() const { return fHomeDirectory; }
    const std::string& GameName() const { return fGameName; }

    // Removes the temporaries a killed run left in the folders the engine
    // writes (see LinuxPlatform::RemoveStaleTemporaries); the count.
    int RemoveStaleTemporaries(std::int64_t startNanoseconds) const;

    // The folders as they resolve now (no trailing slash).
    std::string DataRoot() const;
    std::string CacheRoot() const;
    std::string PluginsDirectory() const;
    std::string EngineResourceDirectory() const;
    // The pictures folder (DIR/Pictures under a home folder, else
    // $XDG_PICTURES_DIR or ~/Pictures).
    std::string PicturesDirectory() const;
    // <install> of <install>/bin/korvel (the build folder for the programs
    // of a build tree, which sit one folder below it); `known` false when it
    // cannot be told, empty for the root.
    static std::string InstallPrefix(bool& known);

    // The path of a file below a base directory (an MPlatform directory
    // code); flags as PathForFile takes them. Empty: no result.
    std::string ResolvePath(const char* filename, int baseDir, int flags) const;
    std::string AppendPathComponent(const char* filename, const std::string& directory) const;
    std::string PathForResourceFile(const char* filename) const;
    std::string PathForDocumentsFile(const char* filename) const;
    std::string PathForApplicationSupportFile(const char* filename) const;
    std::string CachesDirectoryPath() const;
    std::string PathForTemporaryFile(const char* filename) const;
    std::string PathForPluginsFile(const char* filename) const;
    // A regular file of exactly `size` bytes in the game folder.
    bool ValidateResourceFile(const char* filename, long long size) const;
    static bool FileExists(const char* path);

    // Joins a file name below a directory. Leading slashes and "." parts are
    // dropped; a ".." that would leave the directory makes the answer empty.
    static std::string JoinInside(const std::string& directory, const char* filename);
    // mkdir -p; true when the path is a directory afterwards. On failure
    // `error` (when given) holds the system's reason.
    static bool MakeDirectories(const std::string& path, std::string* error = nullptr);

private:
    std::string CachesSubdirectoryFile(const char* subdirectory, const char* filename) const;

    std::string fResourceDirectory;
    std::string fHomeDirectory;
    std::string fGameName;
    bool fGameNameFromFolder = true;
    std::string fPluginsDirectory;
    std::string fEngineResourceDirectory;
    mutable std::string fDirectory4;
    mutable std::string fDirectory5;
};

} // namespace Qel
