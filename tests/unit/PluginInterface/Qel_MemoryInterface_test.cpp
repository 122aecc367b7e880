/*
 * Tests the memory interface through which plugins share blocks of bytes by way of Lua values. A
 * proxy is created from a set of callbacks and is then either placed in a value's metatable or
 * bound to a numbered lookup slot; acquiring a value fills a state whose functions reach the
 * bytes. The callbacks used here serve a vector owned by the test: getObject puts its address in
 * the workspace, where the other callbacks find it. Failures are checked by their return value,
 * the warning on standard output and the height of the Lua stack.
 */
#include "KorvelMemory.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{

struct LuaState
{
    LuaState() : L(luaL_newstate()) { luaL_openlibs(L); }
    ~LuaState() { lua_close(L); }
    lua_State* L;
};

// Copies the field out because the workspace is raw bytes, so a cast pointer could break alignment
// or aliasing rules. T must have the same size as the stored field.
template <typename T> T At(KorvelMemoryAcquireState& s, size_t offset)
{
    T value;
    std::memcpy(&value, s.workspace.bytes + offset, sizeof(T));
    return value;
}

// A growable block owned by the test; getObject stores its address.
struct Block
{
    std::vector<unsigned char> bytes;
    bool failGetObject = false;
};
// BlockObject has no argument through which a test could hand over its block, so it takes it from
// here. It must be set before a proxy using these callbacks is acquired.
Block* sBlock = nullptr;

// Returns a reference so that BlockObject can store the pointer through it and the other callbacks
// can read it.
Block*& BlockOf(void* workspace)
{
    // Past the engine's fields, in the part that belongs to the plugin.
    return *reinterpret_cast<Block**>(static_cast<unsigned char*>(workspace) + 32);
}
const void* BlockReadable(void* w)
{
    return BlockOf(w)->bytes.data();
}
void* BlockWriteable(void* w)
{
    return BlockOf(w)->bytes.data();
}
size_t BlockCount(void* w)
{
    return BlockOf(w)->bytes.size();
}
int BlockResize(void* w, size_t size, int)
{
    // Growing the vector may move its storage, so a pointer to the bytes obtained before a resize
    // must not be used after it.
    BlockOf(w)->bytes.resize(size);
    return 1;
}
// Has to run before the other callbacks, which all follow the pointer it stores. A zero return
// reports that the object could not be reached.
int BlockObject(lua_State*, int, void* w)
{
    BlockOf(w) = sBlock;
    return !sBlock->failGetObject;
}

KorvelMemoryCallbacks BlockCallbacks(int dataSize)
{
    KorvelMemoryCallbacks c;
    // Zeroing first leaves every callback that is not set below null instead of holding a random
    // address.
    std::memset(&c, 0, sizeof(c));
    c.getReadableBytes = BlockReadable;
    c.getWriteableBytes = BlockWriteable;
    c.getByteCount = BlockCount;
    c.resize = BlockResize;
    c.getObject = BlockObject;
    c.dataSize = dataSize;
    return c;
}

} // namespace

TEST(MemoryInterface, CreateChecksItsCallbacksInOrder)
{
    LuaState lua;
    KorvelMemoryCallbacks full = BlockCallbacks(8);
    // The first copy also lacks getByteCount and the second also lacks getObject, so the expected
    // warning appears only if the checks run in the listed order.
    KorvelMemoryCallbacks noBytes = full, noCount = full, noObject = full, wraps = full;
    noBytes.getReadableBytes = nullptr;
    noBytes.getWriteableBytes = nullptr;
    noBytes.getByteCount = nullptr;
    noCount.getByteCount = nullptr;
    noCount.getObject = nullptr;
    noObject.getObject = nullptr;
    wraps.dataSize = -1;
    struct Case
    {
        const KorvelMemoryCallbacks* callbacks;
        const char* warning;
    } cases[] = {
        {&noBytes, "WARNING: Interface must have either `getReadableBytes()` or "
                   "`getWriteableBytes()` callback (or both)\n"},
        {&noCount, "WARNING: Interface must have `getByteCount()` callback\n"},
        {&noObject, "WARNING: Interface must have `getObject()`\n"},
        {&wraps, "WARNING: `dataSize` < 0 but item on top of stack is not a userdata\n"},
    };
    lua_pushinteger(lua.L, 1); // not a userdata
    for (const Case& c : cases)
    {
        testing::internal::CaptureStdout();
        EXPECT_EQ(0, KorvelMemoryCreateInterface(lua.L, c.callbacks));
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(std::string::npos, out.find(c.warning)) << out;
        // A refused creation must not consume the value on top, so the same integer serves every
        // case.
        EXPECT_EQ(1, lua_gettop(lua.L));
    }
}

TEST(MemoryInterface, StringsNumbersAndCopying)
{
    LuaState lua;
    KorvelMemoryAcquireState state;
    lua_pushlstring(lua.L, "0123456789", 10);
    ASSERT_NE(0, KorvelMemoryAcquireInterface(lua.L, -1, &state));
    EXPECT_EQ(1, lua_gettop(lua.L));
    EXPECT_EQ(10u, state.getByteCount(&state));
    EXPECT_EQ(0, std::memcmp("0123456789", state.getReadableBytes(&state), 10));
    // Lua strings are immutable, so the state offers their bytes for reading but refuses both ways
    // of writing.
    EXPECT_EQ(nullptr, state.getWriteableBytes(&state));
    EXPECT_EQ(nullptr, state.getWriteableBytesOfSize(&state, 4));

    unsigned char dest[16];
    std::memset(dest, 0xAA, sizeof(dest));
    // The last argument set to 0 asks for the remainder to be cleared: 10 bytes are copied and the
    // other 6 become zero. With 1, in the next call, the remainder stays as it was, so dest[10]
    // keeps 0xAA.
    state.copyBytesTo(&state, dest, 16, 0);
    EXPECT_EQ(0, std::memcmp("0123456789\0\0\0\0\0\0", dest, 16));
    std::memset(dest, 0xAA, sizeof(dest));
    state.copyBytesTo(&state, dest, 16, 1);
    EXPECT_EQ(0xAA, dest[10]);
    state.copyBytesTo(&state, nullptr, 16, 0); // a null destination is ignored

    // An empty block still clears the destination (nothing is read from null).
    lua_pushliteral(lua.L, "");
    ASSERT_NE(0, KorvelMemoryAcquireInterface(lua.L, -1, &state));
    std::memset(dest, 0xAA, sizeof(dest));
    state.copyBytesTo(&state, dest, 16, 0);
    EXPECT_EQ(std::string(16, '\0'), std::string((char*)dest, 16));

    lua_pushnumber(lua.L, 3);
    testing::internal::CaptureStdout();
    // A number has no memory to offer, which counts as an ordinary miss and not an error, so no
    // warning is printed. The state's functions remain callable and answer with null, 0 or nothing
    // done.
    EXPECT_EQ(0, KorvelMemoryAcquireInterface(lua.L, -1, &state));
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ(nullptr, state.getReadableBytes(&state));
    EXPECT_EQ(0u, state.getByteCount(&state));
    EXPECT_EQ(0, state.resize(&state, 4, 1));
    state.copyBytesTo(&state, dest, 4, 0);
    // One slot for each of the two strings and the number; acquiring a value and reading its bytes
    // push nothing.
    EXPECT_EQ(3, lua_gettop(lua.L));
}

TEST(MemoryInterface, MetatableProxiesWrapUserdataAndResize)
{
    LuaState lua;
    Block block;
    block.bytes = {1, 2, 3};
    sBlock = &block;

    // A userdata wrapped by a proxy that holds no bytes of its own.
    void* wrapped = lua_newuserdata(lua.L, 24);
    // A dataSize of -1 makes the userdata on top of the stack the proxy's storage, in place of a
    // new block of a given size.
    KorvelMemoryCallbacks wraps = BlockCallbacks(-1);
    ASSERT_EQ(1, KorvelMemoryCreateInterface(lua.L, &wraps));
    // The proxy takes the place of the userdata, so it is now at index 1, from where it is copied
    // into the metatable below.
    ASSERT_EQ(1, lua_gettop(lua.L));
    lua_newtable(lua.L); // the value
    lua_newtable(lua.L); // its metatable
    lua_pushvalue(lua.L, 1);
    // Acquire finds the proxy through the __memory field of the value's metatable.
    lua_setfield(lua.L, -2, "__memory");
    lua_setmetatable(lua.L, -2);

    KorvelMemoryAcquireState state;
    ASSERT_NE(0, KorvelMemoryAcquireInterface(lua.L, -1, &state));
    EXPECT_EQ(0, At<int>(state, KORVEL_MEMORY_WORKSPACE_IS_LOOKUP));
    EXPECT_EQ(wrapped, At<void*>(state, KORVEL_MEMORY_WORKSPACE_PROXY_BYTES));
    // These are the bytes of the proxy itself, 24 for the wrapped userdata. The object's own size
    // comes from the block through getByteCount and is 3.
    EXPECT_EQ(24u, At<size_t>(state, KORVEL_MEMORY_WORKSPACE_PROXY_SIZE));
    EXPECT_EQ(3u, state.getByteCount(&state));
    // Asking for 8 bytes of a 3-byte block goes through the resize callback first, and the old
    // contents survive: the third byte is still 3.
    unsigned char* grown = static_cast<unsigned char*>(state.getWriteableBytesOfSize(&state, 8));
    ASSERT_NE(nullptr, grown);
    EXPECT_EQ(8u, block.bytes.size());
    EXPECT_EQ(3, grown[2]);
    EXPECT_EQ(nullptr, state.extension0(&state));

    block.failGetObject = true;
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, KorvelMemoryAcquireInterface(lua.L, -1, &state));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStdout().find(
                                     "WARNING: Failed to get object memory\n"));
    // The state held a usable object before this call, so a failed acquire must overwrite it, or
    // the old bytes would still be reachable.
    EXPECT_EQ(nullptr, state.getWriteableBytes(&state));
    EXPECT_EQ(2, lua_gettop(lua.L));
}

TEST(MemoryInterface, LookupSlotsBindEncodeAndReuseFreeIds)
{
    LuaState lua;
    Block block;
    block.bytes = {9};
    sBlock = &block;
    KorvelMemoryCallbacks callbacks = BlockCallbacks(4);
    unsigned short id = 0;
    // There are 4095 slots, handed out in order from 0 to 4094. Each bind takes the proxy off the
    // stack, which is why the stack is empty after the loop.
    for (unsigned short expected = 0; expected < 4095; ++expected)
    {
        ASSERT_EQ(1, KorvelMemoryCreateInterface(lua.L, &callbacks));
        ASSERT_EQ(1, KorvelMemoryBindLookupSlot(lua.L, &id));
        ASSERT_EQ(expected, id);
    }
    EXPECT_EQ(0, lua_gettop(lua.L));
    ASSERT_EQ(1, KorvelMemoryCreateInterface(lua.L, &callbacks));
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, KorvelMemoryBindLookupSlot(lua.L, &id));
    EXPECT_NE(std::string::npos,
              testing::internal::GetCapturedStdout().find("WARNING: Lookup slots all bound\n"));
    // When no slot is free the proxy stays on the stack, and the bind into the released slot below
    // uses it.
    EXPECT_EQ(1, lua_gettop(lua.L));

    // A released id in the middle is found again, though the last id is bound.
    ASSERT_EQ(1, KorvelMemoryReleaseLookupSlot(lua.L, 10));
    ASSERT_EQ(1, KorvelMemoryBindLookupSlot(lua.L, &id));
    EXPECT_EQ(10, id);

    ASSERT_EQ(1, KorvelMemoryPushLookupEncoding(lua.L, 5, 7));
    // The encoding is a number dressed as a light userdata: the context from bit 16 up, the id
    // times 4 below it, and two marker bits. For id 5 and context 7 that is 0x70000 | 0x8000 | 20
    // | 1 = 0x78015. The largest id gives 4094 * 4 = 0x3FF8, which stays clear of the 0x8000 bit.
    EXPECT_EQ((void*)(uintptr_t)((7u << 16) | 0x8000 | 20 | 1), lua_touserdata(lua.L, -1));
    KorvelMemoryAcquireState state;
    ASSERT_NE(0, KorvelMemoryAcquireInterface(lua.L, -1, &state));
    EXPECT_EQ(1, At<int>(state, KORVEL_MEMORY_WORKSPACE_IS_LOOKUP));
    EXPECT_EQ(5u, At<unsigned>(state, KORVEL_MEMORY_WORKSPACE_SLOT_ID));
    EXPECT_EQ(7u, At<unsigned>(state, KORVEL_MEMORY_WORKSPACE_CONTEXT));
    // The size comes from the dataSize of 4 given when the proxy was created, while the byte count
    // of 1 is the block's.
    EXPECT_EQ(4u, At<size_t>(state, KORVEL_MEMORY_WORKSPACE_PROXY_SIZE));
    EXPECT_EQ(1u, state.getByteCount(&state));

    ASSERT_EQ(1, KorvelMemoryReleaseLookupSlot(lua.L, 5));
    testing::internal::CaptureStdout();
    // The encoding pushed earlier is still on top, but it holds just a slot number, so it stops
    // working once that slot is released.
    EXPECT_EQ(0, KorvelMemoryAcquireInterface(lua.L, -1, &state)) << "released slot";
    EXPECT_EQ(0, KorvelMemoryReleaseLookupSlot(lua.L, 5));
    EXPECT_EQ(0, KorvelMemoryPushLookupEncoding(lua.L, 5, 7));
    // Puts an integer on top, since binding must check that it was given a proxy.
    lua_pushinteger(lua.L, 1);
    EXPECT_EQ(0, KorvelMemoryBindLookupSlot(lua.L, &id));
    // One capture covers all the failed calls above, so each warning is searched for on its own
    // within the joined output.
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos,
              out.find("WARNING: Attempt to release lookup slot 5, but not bound\n"));
    EXPECT_NE(std::string::npos,
              out.find("WARNING: Attempt to push lookup encoding (context = 7), but id = 5 not "
                       "bound\n"));
    EXPECT_NE(std::string::npos, out.find("WARNING: Expected memory proxy on top of stack\n"));
}
