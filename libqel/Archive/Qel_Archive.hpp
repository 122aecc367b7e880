#pragma once

#include "Qel_ArchiveReader.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

struct Qel_Allocator;
struct lua_State;

namespace Qel
{

// The game's resource archive ("resource.korvel-archive"), mapped read-only for
// the archive's whole life. How the runtime uses it:
//
//   Qel::Archive archive(allocator, pathOfResourceKorvelArchive);  // never fails
//   archive.InstallLoader(L);           // require("a.b") now finds "a.b.lu" first
//   archive.DoResource(L, "config.lu", 0, call);  // call = the protected call
//   ...
//   archive.DoResource(L, "main.lu", 1, call);
//
// LoadResource and DoResource return 0 or a Lua status; on failure a message is
// on the stack ("resource (main.lu) does not exist in archive", a corrupted
// record, or the chunk loader's own message) for the runtime to log and pop.
// The archive must outlive the lua_State it was installed in.
class Archive
{
public:
    // The protected call the runtime runs chunks through; returns a Lua status
    // and leaves a message on the stack on failure (like lua_pcall).
    typedef int (*CallFunction)(lua_State* L, int nargs, int nresults);

    enum
    {
        kFileError = 6 // LUA_ERRFILE
    };

    Archive(Qel_Allocator* allocator, const char* path);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    enum FindResult
    {
        kFound,
        kMissing,
        kCorrupted // entries of that name exist, none with a sound data record
    };
    // The first entry of that name whose data record lies wholly in the file.
    FindResult Find(const char* name, const unsigned char** bytes, uint32_t* size) const;

    int LoadResource(lua_State* L, const char* name) const;
    // Loads the chunk, moves it below the nargs values on top and calls it with
    // them and no results through call (lua_pcall when null).
    int DoResource(lua_State* L, const char* name, int nargs, CallFunction call = nullptr) const;

    // The package loader: upvalue 1 is the archive (light userdata), argument 1
    // the module name. Returns the chunk or the message that require reports.
    static int ResourceLoader(lua_State* L);
    // Inserts ResourceLoader bound to this archive at package.loaders[1].
    void InstallLoader(lua_State* L);

    Qel_Allocator* Allocator() const { return fAllocator; }
    bool IsMapped() const { return fData != nullptr; }
    uint64_t Count() const { return fCount; }
    const ArchiveReader::Entry& EntryAt(uint64_t i) const { return fEntries[(size_t)i]; }

private:
    Qel_Allocator* fAllocator;
    std::vector<ArchiveReader::Entry> fEntries;
    uint64_t fCount;
    const unsigned char* fData;
    uint64_t fDataLength;
};

} // namespace Qel
