// Feeds arbitrary bytes to the archive's index reader, its record resolution and
// the runtime loader (which also runs the chunk converter on resolved records).
#include "Qel_Archive.hpp"
#include "Qel_ArchiveReader.hpp"

#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<Qel::ArchiveReader::Entry> entries;
    uint64_t end = 0;
    Qel::ArchiveReader::ReadIndex(data, size, entries, &end);
    for (const Qel::ArchiveReader::Entry& e : entries)
    {
        const unsigned char* bytes = nullptr;
        uint32_t n = 0;
        if (Qel::ArchiveReader::ResolveData(data, size, e.offset, bytes, n))
        {
            volatile unsigned char sink = n ? bytes[n - 1] : 0;
            (void)sink;
        }
    }

    // The runtime reader maps a file; give it one.
    static char path[64] = "";
    if (!*path)
    {
        std::snprintf(path, sizeof(path), "/tmp/korvel-archive-fuzz-%d", (int)getpid());
    }
    FILE* f = std::fopen(path, "wb");
    if (!f)
    {
        return 0;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    Qel::Archive archive(nullptr, path);
    lua_State* L = luaL_newstate();
    for (uint64_t i = 0; i < archive.Count() && i < 4; ++i)
    {
        archive.LoadResource(L, archive.EntryAt(i).name);
        lua_settop(L, 0);
    }
    archive.LoadResource(L, "main.lu");
    lua_close(L);
    return 0;
}
