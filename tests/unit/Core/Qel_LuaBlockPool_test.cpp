#include "Core/Qel_LuaBlockPool.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstring>
#include <sys/mman.h>
#include <utility>
#include <vector>

using Qel::LuaBlockPool;

namespace
{

void Fill(void* block, std::size_t size, unsigned char seed)
{
    auto* bytes = static_cast<unsigned char*>(block);
    for (std::size_t i = 0; i < size; ++i)
    {
        bytes[i] = static_cast<unsigned char>(seed + i);
    }
}

bool Holds(const void* block, std::size_t size, unsigned char seed)
{
    const auto* bytes = static_cast<const unsigned char*>(block);
    for (std::size_t i = 0; i < size; ++i)
    {
        if (bytes[i] != static_cast<unsigned char>(seed + i))
        {
            return false;
        }
    }
    return true;
}

void* PoolAlloc(void* ud, void* block, size_t oldSize, size_t newSize)
{
    return static_cast<LuaBlockPool*>(ud)->Reallocate(block, oldSize, newSize);
}

} // namespace

TEST(LuaBlockPool, ResizingKeepsContentsAcrossClassesAndFamilies)
{
    // old size -> new size: every kind of move the pool makes.
    const std::size_t cases[][2] = {
        {24, 30},                          // same class: in place
        {24, 200},                         // to a larger class
        {200, 24},                         // shrink within the small blocks: in place
        {100, 4000},                       // small to malloc
        {4000, 100},                       // malloc to small: moved, never kept in place
        {4000, 9000},                      // malloc to malloc
        {9000, 300},                       // malloc shrink: in place
        {9000, (8u << 20) + 5},            // malloc to a huge block: moved
        {(8u << 20) + 5, (20u << 20) + 1}, // huge to huge
        {(20u << 20) + 1, 100},            // huge to small
    };
    LuaBlockPool pool(true);
    for (const auto& c : cases)
    {
        void* block = pool.Reallocate(nullptr, 0, c[0]);
        ASSERT_NE(block, nullptr);
        Fill(block, c[0], 7);
        void* resized = pool.Reallocate(block, c[0], c[1]);
        ASSERT_NE(resized, nullptr);
        EXPECT_TRUE(Holds(resized, c[0] < c[1] ? c[0] : c[1], 7)) << c[0] << " -> " << c[1];
        Fill(resized, c[1], 9); // the whole new size is writable
        EXPECT_EQ(pool.Reallocate(resized, c[1], 0), nullptr);
    }
}

TEST(LuaBlockPool, FreedBlocksAreReusedWithoutNewChunks)
{
    LuaBlockPool pool(true);
    std::vector<void*> blocks;
    for (int i = 0; i < 5000; ++i) // more than one chunk of 48-byte blocks
    {
        blocks.push_back(pool.Reallocate(nullptr, 0, 40));
        Fill(blocks.back(), 40, static_cast<unsigned char>(i));
    }
    for (int i = 0; i < 5000; ++i)
    {
        ASSERT_TRUE(Holds(blocks[i], 40, static_cast<unsigned char>(i))) << "overlap at " << i;
    }
    const std::size_t chunks = pool.ChunkBytes();
    EXPECT_GT(chunks, 64u * 1024);
    for (int round = 0; round < 3; ++round)
    {
        for (void* b : blocks)
        {
            pool.Reallocate(b, 40, 0);
        }
        for (void*& b : blocks)
        {
            b = pool.Reallocate(nullptr, 0, 33); // same class
        }
    }
    EXPECT_EQ(pool.ChunkBytes(), chunks);
    for (void* b : blocks)
    {
        pool.Reallocate(b, 33, 0);
    }
}

TEST(LuaBlockPool, SteadyLuaWorkTakesNoNewChunks)
{
    // A frame-like loop: a new event table with a few fields per call and a
    // copied listener array, collected as the game goes on.
    LuaBlockPool pool(true);
    lua_State* L = lua_newstate(&PoolAlloc, &pool);
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    const char* frame = "local listeners = {function() end, function() end}\n"
                        "function frame(n)\n"
                        "  for i = 1, 50 do\n"
                        "    local e = {name = 'enterFrame', frame = n, time = n * 16}\n"
                        "    local copy = {unpack(listeners)}\n"
                        "    for _, f in ipairs(copy) do f(e) end\n"
                        "  end\n"
                        "end\n";
    ASSERT_EQ(luaL_dostring(L, frame), 0) << lua_tostring(L, -1);
    auto run = [L](int frames)
    {
        for (int n = 0; n < frames; ++n)
        {
            lua_getglobal(L, "frame");
            lua_pushinteger(L, n);
            ASSERT_EQ(lua_pcall(L, 1, 0, 0), 0);
        }
    };
    run(200);
    const std::size_t warm = pool.ChunkBytes();
    run(400);
    EXPECT_EQ(pool.ChunkBytes(), warm);
    lua_close(L);
}

TEST(LuaBlockPool, AnOfferedMappingGoesToTheNextBlockOfItsSizeAndIsUnmappedWithIt)
{
    const std::size_t size = LuaBlockPool::kHugeBlock + 100;
    const std::size_t mapped = size + 4096;
    for (const bool recycle : {true, false})
    {
        LuaBlockPool pool(recycle);
        void* mapping =
            mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(mapping, MAP_FAILED);
        Fill(mapping, size, 3);
        bool taken = false;
        pool.Offer(mapping, size, mapped, &taken);
        // Other sizes and small blocks pass the offer by.
        void* other = pool.Reallocate(nullptr, 0, size + 16);
        void* small = pool.Reallocate(nullptr, 0, 40);
        EXPECT_NE(other, mapping);
        EXPECT_FALSE(taken);
        void* block = pool.Reallocate(nullptr, 0, size);
        EXPECT_EQ(block, mapping);
        EXPECT_TRUE(taken);
        EXPECT_EQ(pool.AdoptedCount(), 1u);
        EXPECT_TRUE(Holds(block, size, 3));
        // Taken once: the next block of that size is an ordinary one.
        void* again = pool.Reallocate(nullptr, 0, size);
        EXPECT_NE(again, mapping);
        // Growing moves the bytes out of the mapping and unmaps it.
        void* grown = pool.Reallocate(block, size, 2 * size);
        EXPECT_TRUE(Holds(grown, size, 3));
        EXPECT_EQ(pool.AdoptedCount(), 0u);
        const std::pair<void*, std::size_t> blocks[] = {
            {other, size + 16}, {small, 40}, {again, size}, {grown, 2 * size}};
        for (const auto& [b, n] : blocks)
        {
            pool.Reallocate(b, n, 0);
        }

        // Freed as it was handed out; a withdrawn offer stays the caller's.
        void* second =
            mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        pool.Offer(second, size, mapped, &taken);
        void* adopted = pool.Reallocate(nullptr, 0, size);
        EXPECT_EQ(pool.Reallocate(adopted, size, 0), nullptr);
        EXPECT_EQ(pool.AdoptedCount(), 0u);
        void* third =
            mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        taken = false;
        pool.Offer(third, size, mapped, &taken);
        pool.WithdrawOffer();
        void* plain = pool.Reallocate(nullptr, 0, size);
        EXPECT_NE(plain, third);
        EXPECT_FALSE(taken);
        pool.Reallocate(plain, size, 0);
        Fill(third, size, 1); // still mapped
        munmap(third, mapped);
    }
}
