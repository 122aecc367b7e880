/*
 * Measures three costs of one resource archive: opening it, finding its entries by name, and
 * turning them into Lua chunks. The archive is built from generated modules when a benchmark first
 * asks for its path, before the timing loop, and the other benchmarks then share that file. Name()
 * supplies both the file names that are packed and the names that are looked up, so the two sides
 * must keep agreeing through it.
 */
#include "Qel_Archive.hpp"
#include "Qel_ArchiveTools.hpp"
#include "Qel_LuaChunk.hpp"

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

const int kEntries = 1000;

std::string Name(int i)
{
    return "module" + std::to_string(i) + ".lu";
}

// An archive of 1,000 small compiled chunks, made once by the archive tool.
const std::string& ArchivePath()
{
    static std::string path;
    // A filled path means an earlier call built the archive, so the folder and files are made once
    // per process.
    if (!path.empty())
    {
        return path;
    }
    char dir[] = "/tmp/korvel-bench-archive-XXXXXX";
    if (!mkdtemp(dir))
    {
        std::abort();
    }
    // No libraries are opened because the sources are compiled and dumped here, never run.
    lua_State* L = luaL_newstate();
    std::vector<std::string> files;
    for (int i = 0; i < kEntries; ++i)
    {
        std::string source = "return {id = " + std::to_string(i) + ", name = 'module'}";
        luaL_loadstring(L, source.c_str());
        std::string chunk;
        Qel::DumpChunk(L, chunk, nullptr);
        lua_pop(L, 1);
        files.push_back(std::string(dir) + "/" + Name(i));
        FILE* f = std::fopen(files.back().c_str(), "wb");
        std::fwrite(chunk.data(), 1, chunk.size(), f);
        std::fclose(f);
    }
    lua_close(L);
    // These pointers borrow from the strings in files, so files must not grow or change until the
    // archive is written.
    std::vector<const char*> paths;
    for (const std::string& f : files)
    {
        paths.push_back(f.c_str());
    }
    path = std::string(dir) + "/resource.korvel-archive";
    if (Qel_ArchiveCreate(path.c_str(), (int)paths.size(), paths.data()) != 0)
    {
        std::abort();
    }
    return path;
}

void BM_ArchiveOpen(benchmark::State& state)
{
    const std::string& path = ArchivePath();
    for (auto _ : state)
    {
        Qel::Archive archive(nullptr, path.c_str());
        benchmark::DoNotOptimize(archive.Count());
    }
}
BENCHMARK(BM_ArchiveOpen);

// Open, then find every one of the 1,000 entries once.
void BM_ArchiveOpenAndFindAll(benchmark::State& state)
{
    const std::string& path = ArchivePath();
    std::vector<std::string> names;
    for (int i = 0; i < kEntries; ++i)
    {
        names.push_back(Name(i));
    }
    for (auto _ : state)
    {
        Qel::Archive archive(nullptr, path.c_str());
        const unsigned char* bytes = nullptr;
        uint32_t size = 0;
        for (const std::string& name : names)
        {
            benchmark::DoNotOptimize(archive.Find(name.c_str(), &bytes, &size));
        }
    }
    // Counts entries, not passes: 3 iterations report 3,000 items, and each item carries its share
    // of the opening.
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ArchiveOpenAndFindAll);

// Find plus converting and compiling each chunk, as require does.
void BM_ArchiveLoadAll(benchmark::State& state)
{
    const std::string& path = ArchivePath();
    // Opened outside the loop, so the figure leaves out the cost of opening.
    Qel::Archive archive(nullptr, path.c_str());
    lua_State* L = luaL_newstate();
    std::vector<std::string> names;
    for (int i = 0; i < kEntries; ++i)
    {
        names.push_back(Name(i));
    }
    for (auto _ : state)
    {
        for (const std::string& name : names)
        {
            archive.LoadResource(L, name.c_str());
            lua_settop(L, 0);
        }
        // One full collection per pass keeps garbage from piling up across passes; its time is
        // part of the result.
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
    lua_close(L);
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_ArchiveLoadAll);

} // namespace
