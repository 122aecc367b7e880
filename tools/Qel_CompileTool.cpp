#include "Qel_LuaChunk.hpp"
#include "Qel_Tools.hpp"

#include <lua.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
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

int Usage()
{
    std::fputs("usage: korvel compile SOURCE.lua... -o DIR\n", stderr);
    return 2;
}

std::string BaseName(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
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
    mode_t mask = umask(0);
    umask(mask);
    bool ok = fchmod(fd, 0666 & ~mask) == 0;
    size_t done = 0;
    while (ok && done < bytes.size())
    {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        ok = n > 0;
        done += ok ? (size_t)n : 0;
    }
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
    std::vector<std::string> sources;
    std::string directory;
    for (int i = 0; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "-o") == 0)
        {
            if (i + 1 >= argc || !directory.empty())
            {
                return Usage();
            }
            directory = argv[++i];
        }
        else
        {
            sources.push_back(argv[i]);
        }
    }
    if (sources.empty() || directory.empty())
    {
        return Usage();
    }
    lua_State* L = luaL_newstate();
    if (!L)
    {
        std::fputs("korvel compile: not enough memory\n", stderr);
        return 1;
    }
    int status = 0;
    for (const std::string& source : sources)
    {
        std::string text;
        if (!ReadFile(source, text))
        {
            std::fprintf(stderr, "korvel compile: cannot read '%s' (%s)\n", source.c_str(),
                         std::strerror(errno));
            status = 1;
            continue;
        }
        std::string base = BaseName(source);
        // The chunk keeps its file name, so errors read "main.lua:LINE: ...".
        std::string chunkName = "@" + base;
        if (luaL_loadbuffer(L, text.data(), text.size(), chunkName.c_str()) != 0)
        {
            std::fprintf(stderr, "korvel compile: %s\n", lua_tostring(L, -1));
            lua_pop(L, 1);
            status = 1;
            continue;
        }
        std::string chunk, error;
        bool dumped = DumpChunk(L, chunk, &error);
        lua_pop(L, 1);
        if (!dumped)
        {
            std::fprintf(stderr, "korvel compile: cannot compile '%s' (%s)\n", source.c_str(),
                         error.c_str());
            status = 1;
            continue;
        }
        std::string name = base;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lua") == 0)
        {
            name.resize(name.size() - 4);
        }
        std::string target = directory + "/" + name + ".lu";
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
