/*
 * Compiles Lua sources into one binary chunk file per module, all in a single output directory.
 * The arguments are first gathered into a list of sources, with folders walked recursively, and
 * only then is the directory made and a Lua state opened. Each source is read, loaded without
 * being run, dumped and written out. A source that fails is reported and sets the exit status to
 * 1, but the others are still compiled.
 */
#include "Qel_FileUtils.hpp"
#include "Qel_LuaChunk.hpp"
#include "Qel_Tools.hpp"

#include <lua.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Qel
{

namespace
{

int CompileUsage()
{
    std::fputs("usage: korvel compile SOURCE.lua|FOLDER... -o DIR\n", stderr);
    return 2;
}

// One source to compile: its path, the chunk's name in the archive (without
// ".lu") and the name its errors carry.
struct Source
{
    std::string path;
    std::string module;
    // Starts with "@", which tells Lua that the rest is a file name to show as it is in messages.
    std::string chunkName;
};

std::string WithoutLuaSuffix(std::string name)
{
    // A file called just ".lua" keeps its name, since nothing would be left. AddFolder also uses
    // this function as its suffix test: a changed name means a Lua file.
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lua") == 0)
    {
        name.resize(name.size() - 4);
    }
    return name;
}

// A game folder: every .lua file below it, named as require names it
// ("scenes/menu.lua" is "scenes.menu"). Links are not followed and the depth
// is bounded, so a folder that refers back to itself ends.
const int kMaxFolderDepth = 16;

bool AddFolder(const std::string& folder, const std::string& prefix, int depth,
               std::vector<Source>& sources)
{
    // The prefix is the path below the starting folder, empty or ending in a slash. With prefix
    // "scenes/", "menu.lua" becomes module "scenes.menu" and chunk name "@scenes/menu.lua".
    if (depth > kMaxFolderDepth)
    {
        std::fprintf(stderr, "korvel compile: '%s' is nested too deeply\n", folder.c_str());
        return false;
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir)
    {
        std::fprintf(stderr, "korvel compile: cannot read '%s' (%s)\n", folder.c_str(),
                     std::strerror(errno));
        return false;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir))
    {
        // Skips "." and "..", which would send the walk round in circles, along with hidden
        // entries.
        if (entry->d_name[0] != '.')
        {
            names.push_back(entry->d_name);
        }
    }
    closedir(dir);
    // readdir gives no fixed order; sorting makes the order of compiling and of messages
    // repeatable.
    std::sort(names.begin(), names.end());
    bool ok = true;
    for (const std::string& name : names)
    {
        const std::string path = folder + "/" + name;
        struct stat info;
        // lstat describes a link itself, so a link is neither a directory nor a regular file below
        // and is passed over.
        if (lstat(path.c_str(), &info) != 0)
        {
            continue;
        }
        if (S_ISDIR(info.st_mode))
        {
            // The call stands left of && so that it still runs after an earlier folder has failed.
            ok = AddFolder(path, prefix + name + "/", depth + 1, sources) && ok;
        }
        else if (S_ISREG(info.st_mode) && WithoutLuaSuffix(name) != name)
        {
            std::string module = prefix + WithoutLuaSuffix(name);
            std::replace(module.begin(), module.end(), '/', '.');
            sources.push_back({path, module, "@" + prefix + name});
        }
    }
    return ok;
}

bool ReadFile(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return !in.bad();
}

// Writes beside the target and renames, so a failed run leaves no half chunk.
bool WriteFileAtomically(const std::string& path, const std::string& bytes)
{
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0)
    {
        return false;
    }
    // The mask can only be read by setting it, so it is put back at once.
    mode_t mask = umask(0);
    umask(mask);
    // mkstemp makes the file private to its owner. This gives it the mode of an ordinary new file,
    // such as 0644 under a mask of 022.
    bool ok = fchmod(fd, 0666 & ~mask) == 0;
    size_t done = 0;
    while (ok && done < bytes.size())
    {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        // A short write goes round again for the rest; a write of nothing counts as failure, or
        // the loop might never end.
        ok = n > 0;
        done += ok ? (size_t)n : 0;
    }
    // close comes first so that it runs even after a failure, and its own error counts too.
    ok = close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
    {
        unlink(temp.c_str());
    }
    return ok;
}

} // namespace

int CompileToolMain(int argc, char** argv)
{
    std::vector<Source> sources;
    std::string directory;
    int status = 0;
    for (int i = 0; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "-o") == 0)
        {
            if (i + 1 >= argc || !directory.empty())
            {
                return CompileUsage();
            }
            directory = argv[++i];
        }
        else if (Qel_DirectoryExists(argv[i]))
        {
            std::string folder = argv[i];
            while (folder.size() > 1 && folder.back() == '/')
            {
                folder.pop_back();
            }
            status = AddFolder(folder, "", 0, sources) ? status : 1;
        }
        else
        {
            // A file named alone keeps its base name, wherever it lies.
            const std::string base = Qel_FileBaseName(argv[i]);
            sources.push_back({argv[i], WithoutLuaSuffix(base), "@" + base});
        }
    }
    // If a folder could not be read, its error is already printed, so an empty list then does not
    // bring up the usage as well.
    if ((sources.empty() && status == 0) || directory.empty())
    {
        return CompileUsage();
    }
    if (!Qel_MakeDirectoryPath(directory.c_str()))
    {
        std::fprintf(stderr, "korvel compile: cannot make '%s' (%s)\n", directory.c_str(),
                     std::strerror(errno));
        return 1;
    }
    // One state serves all sources; each pass pops what it pushed.
    lua_State* L = luaL_newstate();
    if (!L)
    {
        std::fputs("korvel compile: not enough memory\n", stderr);
        return 1;
    }
    for (const Source& source : sources)
    {
        std::string text;
        if (!ReadFile(source.path, text))
        {
            std::fprintf(stderr, "korvel compile: cannot read '%s' (%s)\n", source.path.c_str(),
                         std::strerror(errno));
            status = 1;
            continue;
        }
        // The chunk keeps its file name, so errors read "main.lua:LINE: ...".
        if (luaL_loadbuffer(L, text.data(), text.size(), source.chunkName.c_str()) != 0)
        {
            std::fprintf(stderr, "korvel compile: %s\n", lua_tostring(L, -1));
            lua_pop(L, 1);
            status = 1;
            continue;
        }
        std::string chunk, error;
        // Dumps the function that loading left on the stack, so the pop has to come after it.
        bool dumped = DumpChunk(L, chunk, &error);
        lua_pop(L, 1);
        if (!dumped)
        {
            std::fprintf(stderr, "korvel compile: cannot compile '%s' (%s)\n", source.path.c_str(),
                         error.c_str());
            status = 1;
            continue;
        }
        std::string target = directory + "/" + source.module + ".lu";
        if (!WriteFileAtomically(target, chunk))
        {
            std::fprintf(stderr, "korvel compile: cannot write '%s' (%s)\n", target.c_str(),
                         std::strerror(errno));
            status = 1;
        }
    }
    lua_close(L);
    return status;
}

} // namespace Qel
