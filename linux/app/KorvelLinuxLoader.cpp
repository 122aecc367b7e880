/*
 * Gives Lua's require two further ways to find a native module: a symbol already in the process,
 * then a shared library in one of the plugin folders. Both loaders follow the package.loaders
 * contract and leave one value on the stack, either the opener function or a text saying what was
 * tried. A failed search therefore raises no error itself; require joins the texts into its own
 * message when no loader succeeds.
 */
#include "app/KorvelLinuxLoader.hpp"

#include "KorvelLua.h"
#include "Qel_LuaContext.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_String.hpp"

#include <dlfcn.h>
#include <limits.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Korvel
{

namespace
{

// Turns "plugin.foo" into "plugin_foo", so "a.b" and "a_b" lead to the same symbol and file name.
std::string ModuleSymbolName(const char* name)
{
    std::string u = name;
    for (char& c : u)
    {
        if (c == '.')
        {
            c = '_';
        }
    }
    return u;
}

std::string ExecutableDirectory()
{
    char path[PATH_MAX];
    // readlink does not terminate the text, so one byte is held back for the zero added below.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0)
    {
        return std::string();
    }
    path[n] = '\0';
    std::string dir(path);
    const size_t slash = dir.find_last_of('/');
    return slash == std::string::npos ? std::string() : dir.substr(0, slash);
}

// "/a/b/../c/" -> "/a/c": compares folders that may not exist yet.
std::string Normalize(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // Running up to and including the size handles the last part: for "/a" the part "a" ends at 2,
    // and the next start, 3, stops the loop.
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
        {
            end = path.size();
        }
        const std::string part = path.substr(start, end - start);
        if (part == "..")
        {
            // A ".." at the root has nothing to remove and is ignored. Only the text is
            // considered; symbolic links are not resolved.
            if (!parts.empty())
            {
                parts.pop_back();
            }
        }
        else if (!part.empty() && part != ".")
        {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string& part : parts)
    {
        result += "/" + part;
    }
    return result.empty() ? "/" : result;
}

std::vector<std::string> PluginDirectories(lua_State* L)
{
    std::vector<std::string> dirs;
    const std::string exe = ExecutableDirectory();
    if (!exe.empty())
    {
        // A program in /opt/app/bin gives /opt/app/lib/korvel/plugins, which is searched first.
        dirs.push_back(Normalize(exe + "/../lib/korvel/plugins"));
    }
    Qel::MPlatform* platform = Qel::LuaContext::GetPlatform(L);
    if (platform)
    {
        Qel::String path(platform->GetAllocator());
        platform->PathForFile(nullptr, Qel::MPlatform::kPluginsDir, 0, path);
        if (!path.IsEmpty())
        {
            const std::string p = Normalize(path.GetString());
            // When both places are the same folder it is listed once, so a failed search does not
            // try and report it twice.
            if (dirs.empty() || dirs.front() != p)
            {
                dirs.push_back(p);
            }
        }
    }
    return dirs;
}

bool IsFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

int LinuxLoader::SymbolLoader(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    const std::string symbol = "luaopen_" + ModuleSymbolName(name);
    // This sees the program's global symbols only; plugins opened with RTLD_LOCAL by the other
    // loader do not show up here.
    void* opener = dlsym(RTLD_DEFAULT, symbol.c_str());
    if (opener)
    {
        lua_pushcfunction(L, reinterpret_cast<lua_CFunction>(opener));
    }
    else
    {
        lua_pushfstring(L, "\n\tno symbol '%s' in the running program", symbol.c_str());
    }
    return 1;
}

int LinuxLoader::PluginFileLoader(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    const std::string u = ModuleSymbolName(name);
    const std::string symbol = "luaopen_" + u;
    const std::string fileName = "Korvel_" + u + ".so";
    std::string tried;
    for (const std::string& dir : PluginDirectories(L))
    {
        const std::string path = dir + "/" + fileName;
        if (!IsFile(path))
        {
            tried += "\n\tno file '" + path + "'";
            continue;
        }
        // Plugin handles are never closed: the opener pushed below lives in
        // the library, and unmapping it would leave Lua calling freed code.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
        {
            // The reason is fetched once and kept, because dlerror clears it and a second call
            // would return null.
            const char* reason = dlerror();
            KorvelLog("WARNING: Could not load code in plugin (%s): %s\n", path.c_str(),
                      reason ? reason : "unknown error");
            tried += "\n\tcould not load '" + path + "'";
            continue;
        }
        void* opener = dlsym(handle, symbol.c_str());
        if (opener)
        {
            lua_pushcfunction(L, reinterpret_cast<lua_CFunction>(opener));
            return 1;
        }
        // A library without the opener does not end the search; the next folder may hold one that
        // has it.
        tried += "\n\tno symbol '" + symbol + "' in '" + path + "'";
    }
    lua_pushstring(L, tried.c_str());
    return 1;
}

void LinuxLoader::Register(lua_State* L, void* context)
{
    KorvelLuaInitializeContext(L, context, nullptr);
    // The symbol loader goes in first, so a module built into the program wins over a plugin file
    // of the same name.
    KorvelLuaInsertPackageLoader(L, &SymbolLoader, -1);
    KorvelLuaInsertPackageLoader(L, &PluginFileLoader, -1);
}

} // namespace Korvel
