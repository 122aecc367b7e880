/*
 * Maps a resource file into memory, looks names up in its index and hands the bytes found to Lua
 * as chunks. The constructor maps the file and reads the index once. Find resolves a name,
 * LoadResource turns the outcome into a chunk or a message, and both DoResource and the require
 * loader go through LoadResource. A file that cannot be opened or mapped leaves no entries, so
 * lookups then report the name as missing.
 */
#include "Qel_Archive.hpp"

#include "Qel_LuaChunk.hpp"

#include <lua.hpp>

#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Qel
{

Archive::Archive(Qel_Allocator* allocator, const char* path)
    : fAllocator(allocator), fCount(0), fData(nullptr), fDataLength(0)
{
    int fd = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0)
    {
        return;
    }
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0)
    {
        void* map = mmap(nullptr, (size_t)info.st_size, PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED)
        {
            fData = static_cast<const unsigned char*>(map);
            fDataLength = (uint64_t)info.st_size;
        }
    }
    // The mapping stays valid after its descriptor is closed.
    close(fd);
    if (fData)
    {
        // Entries read before a damaged spot are kept even when this returns false. Their names
        // point into the mapping.
        ArchiveReader::ReadIndex(fData, fDataLength, fEntries, nullptr);
        fCount = fEntries.size();
    }
}

Archive::~Archive()
{
    if (fData)
    {
        munmap(const_cast<unsigned char*>(fData), (size_t)fDataLength);
    }
}

Archive::FindResult Archive::Find(const char* name, const unsigned char** bytes,
                                  uint32_t* size) const
{
    size_t nameLength = std::strlen(name);
    FindResult result = kMissing;
    for (const ArchiveReader::Entry& entry : fEntries)
    {
        if (entry.nameLength != nameLength || std::memcmp(entry.name, name, nameLength) != 0)
        {
            continue;
        }
        if (ArchiveReader::ResolveData(fData, fDataLength, entry.offset, *bytes, *size))
        {
            return kFound;
        }
        // Keep scanning: a later entry of the same name may still resolve and then wins over this
        // result.
        result = kCorrupted;
    }
    return result;
}

int Archive::LoadResource(lua_State* L, const char* name) const
{
    const unsigned char* bytes = nullptr;
    uint32_t size = 0;
    switch (Find(name, &bytes, &size))
    {
    case kFound:
        return LoadChunkBuffer(L, reinterpret_cast<const char*>(bytes), size, name);
    case kCorrupted:
        lua_pushfstring(L, "archive is corrupted. could not resolve resource (%s)", name);
        break;
    case kMissing:
        lua_pushfstring(L, "resource (%s) does not exist in archive", name);
        break;
    }
    return kFileError;
}

int Archive::DoResource(lua_State* L, const char* name, int nargs, CallFunction call) const
{
    int status = LoadResource(L, name);
    if (status != 0)
    {
        return status;
    }
    // The chunk was pushed last but must sit under its arguments: with nargs 1, arg, chunk becomes
    // chunk, arg. When loading fails, the arguments stay below the message.
    lua_insert(L, -(nargs + 1));
    return call ? call(L, nargs, 0) : lua_pcall(L, nargs, 0, 0);
}

int Archive::ResourceLoader(lua_State* L)
{
    const Archive* archive = static_cast<const Archive*>(lua_touserdata(L, lua_upvalueindex(1)));
    const char* module = luaL_checkstring(L, 1);
    lua_pushfstring(L, "%s.lu", module);
    const char* name = lua_tostring(L, -1);
    int status = archive ? archive->LoadResource(L, name) : kFileError;
    if (!archive)
    {
        lua_pushfstring(L, "resource (%s) does not exist in archive", name);
    }
    if (status != 0)
    {
        // require strings the loaders' messages together; keep ours on its own line.
        lua_pushliteral(L, "\n\t");
        lua_insert(L, -2);
        lua_concat(L, 2);
    }
    // A failure is returned as a string and not raised, so require goes on to its next loader.
    return 1;
}

void Archive::InstallLoader(lua_State* L)
{
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaders");
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 2);
        return;
    }
    int n = (int)lua_objlen(L, -1);
    // Runs from the end so that no slot is overwritten before it is copied: with four loaders, 4
    // moves to 5, then 3 to 4, down to 1 to 2.
    for (int i = n; i >= 1; --i)
    {
        lua_rawgeti(L, -1, i);
        lua_rawseti(L, -2, i + 1);
    }
    lua_pushlightuserdata(L, this);
    lua_pushcclosure(L, ResourceLoader, 1);
    lua_rawseti(L, -2, 1);
    lua_pop(L, 2);
}

} // namespace Qel
