// The exported KorvelMemory functions: memory proxies, lookup slots and the
// acquire record plugins and engine functions read bytes through.
#include "KorvelLua.h"
#include "KorvelMemory.h"
#include "Qel_LuaNumber.hpp"

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>

// Gives native code uniform access to the bytes behind a Lua value. A proxy is a userdata whose
// environment table holds a copy of its callbacks, and it is reached through a lookup slot, the
// shared string proxy or a value's `__memory` metafield. KorvelMemoryAcquireInterface finds the
// proxy, fills the record's workspace, lets `getObject` locate the object and then installs the
// operations its callbacks support. A proxy must be created before it is bound, and bound before
// its lookup encoding can be pushed. The slots, the marker and the string proxy live in the Lua
// registry.
static_assert(sizeof(KorvelMemoryAcquireState) == 256, "the acquire record is 256 bytes");
// Plugins use the record by its layout, so moving `callbacks` or `workspace` has to stop the build
// here.
static_assert(offsetof(KorvelMemoryAcquireState, callbacks) == 80, "binary interface");
static_assert(offsetof(KorvelMemoryAcquireState, workspace) == 88, "binary interface");

namespace
{

const char kMarkerKey[] = "DummyMemoryMetatable";
const char kSlotsKey[] = "MemoryBindLookupSlots";
const char kStringProxyKey[] = "MemoryStringProxy";
const unsigned kSlotLimit = 4095; // ids 0 to 4094

// Integer keys of a proxy's environment table. KorvelMemoryCreateInterface writes them; IsProxy
// and KorvelMemoryAcquireInterface read them.
enum ProxyEntry
{
    kWrapped = 1,
    kCallbacks = 2,
    kNumber = 3,
    kMarker = 4
};

// `offset` counts bytes from the start of the workspace. Nothing checks the type, so readers and
// writers of one offset must agree on T.
template <typename T> T& Field(KorvelMemoryAcquireState* state, size_t offset)
{
    return *reinterpret_cast<T*>(state->workspace.bytes + offset);
}

void* Workspace(KorvelMemoryAcquireState* state)
{
    return state->workspace.bytes;
}

// The marker's address: the registry table "DummyMemoryMetatable", made once.
void* Marker(lua_State* L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kMarkerKey);
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, kMarkerKey);
    }
    // The address stays valid after the pop because the registry keeps the table alive, so no
    // other object can take the same address meanwhile.
    void* marker = const_cast<void*>(lua_topointer(L, -1));
    lua_pop(L, 1);
    return marker;
}

// A userdata is a proxy when entry kMarker of its environment is a light userdata holding the
// marker's address. The stack is left as it was.
bool IsProxy(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TUSERDATA)
    {
        return false;
    }
    // `index` is used only before anything is pushed, so a relative index such as -1 still means
    // the caller's value.
    lua_getfenv(L, index);
    bool proxy = false;
    if (lua_istable(L, -1))
    {
        lua_rawgeti(L, -1, kMarker);
        proxy = lua_islightuserdata(L, -1) && lua_touserdata(L, -1) == Marker(L);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return proxy;
}

// Pushes "MemoryBindLookupSlots", creating it when create is set; false (and
// nothing pushed) when it does not exist.
bool PushSlots(lua_State* L, bool create)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kSlotsKey);
    if (lua_istable(L, -1))
    {
        return true;
    }
    lua_pop(L, 1);
    if (!create)
    {
        return false;
    }
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kSlotsKey);
    return true;
}

// Pushes the proxy bound to id, or returns false with nothing pushed.
bool PushBoundProxy(lua_State* L, unsigned id)
{
    if (id >= kSlotLimit || !PushSlots(L, false))
    {
        return false;
    }
    // Ids start at 0 and Lua positions at 1, so id 0 is stored at position 1. The slots table is
    // then removed from beneath the result.
    lua_rawgeti(L, -1, (int)id + 1);
    lua_remove(L, -2);
    if (lua_isnil(L, -1))
    {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

// The empty operations a failed acquisition leaves: safe, and they do nothing.
const void* NoReadable(KorvelMemoryAcquireState*)
{
    return nullptr;
}
const void* NoReadableOfSize(KorvelMemoryAcquireState*, size_t)
{
    return nullptr;
}
void NoCopy(KorvelMemoryAcquireState*, void*, size_t, int) {}
void* NoWriteable(KorvelMemoryAcquireState*)
{
    return nullptr;
}
void* NoWriteableOfSize(KorvelMemoryAcquireState*, size_t)
{
    return nullptr;
}
int NoResize(KorvelMemoryAcquireState*, size_t, int)
{
    return 0;
}
size_t NoByteCount(KorvelMemoryAcquireState*)
{
    return 0;
}
void* NoExtension0(KorvelMemoryAcquireState*)
{
    return nullptr;
}
int NoExtension(KorvelMemoryAcquireState*, int, int)
{
    return 0;
}

void MakeEmpty(KorvelMemoryAcquireState* state)
{
    // All ten operations are set, so a caller can call any of them on the record without a null
    // test, even after a failed acquisition.
    state->getReadableBytes = NoReadable;
    state->getReadableBytesOfSize = NoReadableOfSize;
    state->copyBytesTo = NoCopy;
    state->getWriteableBytes = NoWriteable;
    state->getWriteableBytesOfSize = NoWriteableOfSize;
    state->resize = NoResize;
    state->getByteCount = NoByteCount;
    state->extension0 = NoExtension0;
    state->extension1 = NoExtension;
    state->extension2 = NoExtension;
    state->callbacks = nullptr;
}

// Operations forwarding to the proxy's callbacks.
const void* Readable(KorvelMemoryAcquireState* state)
{
    // The callbacks receive the workspace, not the record. Optional ones are not tested for null
    // in these forwarders because KorvelMemoryAcquireInterface installs a forwarder only when its
    // callback exists.
    return state->callbacks->getReadableBytes(Workspace(state));
}
void* Writeable(KorvelMemoryAcquireState* state)
{
    return state->callbacks->getWriteableBytes(Workspace(state));
}
size_t ByteCount(KorvelMemoryAcquireState* state)
{
    return state->callbacks->getByteCount(Workspace(state));
}
int Resize(KorvelMemoryAcquireState* state, size_t size, int writable)
{
    return state->callbacks->resize(Workspace(state), size, writable);
}
void* Extension0(KorvelMemoryAcquireState* state)
{
    return state->callbacks->extension0(Workspace(state));
}
int Extension1(KorvelMemoryAcquireState* state, int a, int b)
{
    return state->callbacks->extension1(Workspace(state), a, b);
}
int Extension2(KorvelMemoryAcquireState* state, int a, int b)
{
    return state->callbacks->extension2(Workspace(state), a, b);
}

bool Fits(KorvelMemoryAcquireState* state, size_t size, int writable)
{
    // Resizing is tried only when the block is too small: with 10 bytes, a request for 8 succeeds
    // at once and a request for 16 calls resize. Without a resize callback NoResize answers 0 and
    // the request fails.
    return state->getByteCount(state) >= size || state->resize(state, size, writable);
}

const void* ReadableOfSize(KorvelMemoryAcquireState* state, size_t size)
{
    // The pointer is fetched after Fits, since a resize may move the block.
    return Fits(state, size, 0) ? state->getReadableBytes(state) : nullptr;
}

void* WriteableOfSize(KorvelMemoryAcquireState* state, size_t size)
{
    return Fits(state, size, 1) ? state->getWriteableBytes(state) : nullptr;
}

void CopyBytesTo(KorvelMemoryAcquireState* state, void* destination, size_t size, int noZeroFill)
{
    if (!destination)
    {
        return;
    }
    // With 10 bytes available and a size of 16, 10 are copied and the last 6 are zeroed, or left
    // alone when `noZeroFill` is set. With a size of 4, only 4 are copied.
    size_t count = state->getByteCount(state);
    const void* bytes = count > 0 ? state->getReadableBytes(state) : nullptr;
    // No readable bytes reads as an empty block, never as a copy from null.
    size_t n = bytes ? (count < size ? count : size) : 0;
    if (n > 0)
    {
        std::memcpy(destination, bytes, n);
    }
    if (!noZeroFill && n < size)
    {
        std::memset(static_cast<unsigned char*>(destination) + n, 0, size - n);
    }
}

// The shared proxy for Lua strings: the workspace's first two words hold the
// string's bytes and length.
const void* StringBytes(void* workspace)
{
    return static_cast<void**>(workspace)[0];
}
size_t StringLength(void* workspace)
{
    return static_cast<size_t*>(workspace)[1];
}
int StringObject(lua_State* L, int index, void* workspace)
{
    size_t length = 0;
    // The bytes belong to Lua, so the pointer holds only while the string itself stays reachable,
    // for example on the caller's stack.
    const char* bytes = lua_tolstring(L, index, &length);
    static_cast<const void**>(workspace)[0] = bytes;
    static_cast<size_t*>(workspace)[1] = length;
    return bytes != nullptr;
}

bool PushStringProxy(lua_State* L)
{
    lua_getfield(L, LUA_REGISTRYINDEX, kStringProxyKey);
    if (IsProxy(L, -1))
    {
        return true;
    }
    lua_pop(L, 1);
    KorvelMemoryCallbacks callbacks;
    std::memset(&callbacks, 0, sizeof(callbacks));
    callbacks.getReadableBytes = StringBytes;
    callbacks.getByteCount = StringLength;
    callbacks.getObject = StringObject;
    callbacks.dataSize = 0;
    // The struct above may be a local because KorvelMemoryCreateInterface copies it. On failure it
    // pushes nothing, which keeps the stack balanced.
    if (!KorvelMemoryCreateInterface(L, &callbacks))
    {
        return false;
    }
    lua_pushvalue(L, -1);
    lua_setfield(L, LUA_REGISTRYINDEX, kStringProxyKey);
    return true;
}

// Reads a lookup encoding; false for any other light userdata.
bool DecodeLookup(lua_State* L, const void* pointer, unsigned& id, unsigned& context)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(pointer);
    // Accepts only the shape KorvelMemoryPushLookupEncoding makes: nothing above 32 bits, a low
    // half from 0x8000 to 0xBFFF, and the two lowest bits equal to 01. As a signed 16-bit number
    // that low half lies below -16384.
    if ((uint64_t)value >> 32 != 0 || (int16_t)(value & 0xFFFF) >= -16384 || (value & 3) != 1)
    {
        return false;
    }
    id = (unsigned)((value >> 2) & 0xFFF);
    context = (unsigned)((value >> 16) & 0xFFFF);
    // The id must be bound as well, so an encoding stops decoding once its slot is released.
    if (!PushBoundProxy(L, id))
    {
        return false;
    }
    lua_pop(L, 1);
    return true;
}

} // namespace

// On success the new proxy is on top of the stack; with a negative `dataSize` it takes the place
// of the userdata that was there. The checks come before anything is pushed, so a refusal leaves
// the stack unchanged.
KORVEL_EXPORT int KorvelMemoryCreateInterface(lua_State* L, const KorvelMemoryCallbacks* callbacks)
{
    if (!callbacks || (!callbacks->getReadableBytes && !callbacks->getWriteableBytes))
    {
        KorvelLog("WARNING: Interface must have either `getReadableBytes()` or "
                  "`getWriteableBytes()` callback (or both)\n");
        return 0;
    }
    if (!callbacks->getByteCount)
    {
        KorvelLog("WARNING: Interface must have `getByteCount()` callback\n");
        return 0;
    }
    if (!callbacks->getObject)
    {
        KorvelLog("WARNING: Interface must have `getObject()`\n");
        return 0;
    }
    bool wraps = callbacks->dataSize < 0;
    if (wraps && lua_type(L, -1) != LUA_TUSERDATA)
    {
        KorvelLog("WARNING: `dataSize` < 0 but item on top of stack is not a userdata\n");
        return 0;
    }
    lua_createtable(L, 4, 0);
    if (wraps)
    {
        // Stored in the environment so that the wrapped userdata lives at least as long as its
        // proxy.
        lua_pushvalue(L, -2);
        lua_rawseti(L, -2, kWrapped);
    }
    void* copy = lua_newuserdata(L, sizeof(KorvelMemoryCallbacks));
    std::memcpy(copy, callbacks, sizeof(KorvelMemoryCallbacks));
    lua_rawseti(L, -2, kCallbacks);
    lua_pushinteger(L, 0);
    lua_rawseti(L, -2, kNumber);
    lua_pushlightuserdata(L, Marker(L));
    lua_rawseti(L, -2, kMarker);

    size_t size = wraps ? 0 : (size_t)callbacks->dataSize;
    void* bytes = lua_newuserdata(L, size);
    if (size > 0)
    {
        // Lua does not clear new userdata memory.
        std::memset(bytes, 0, size);
    }
    // When wrapping, the stack goes from userdata, environment, proxy to userdata, proxy,
    // environment. lua_setfenv takes the environment off, and lua_replace below moves the proxy
    // into the userdata's position.
    lua_insert(L, -2);
    lua_setfenv(L, -2);
    if (wraps)
    {
        lua_replace(L, -2);
    }
    return 1;
}

KORVEL_EXPORT int KorvelMemoryBindLookupSlot(lua_State* L, unsigned short* id)
{
    if (!IsProxy(L, -1))
    {
        KorvelLog("WARNING: Expected memory proxy on top of stack\n");
        return 0;
    }
    // Takes the lowest free id: with 0, 1 and 2 bound and 1 released, the next bind gets 1.
    // Success removes the proxy from the stack; when all slots are bound it stays there.
    PushSlots(L, true);
    // Look for a free id rather than trust the length operator, which may
    // land on a bound slot once released slots leave holes.
    for (unsigned i = 0; i < kSlotLimit; ++i)
    {
        lua_rawgeti(L, -1, (int)i + 1);
        bool free = lua_isnil(L, -1);
        lua_pop(L, 1);
        if (free)
        {
            lua_pushvalue(L, -2);
            lua_rawseti(L, -2, (int)i + 1);
            lua_pop(L, 2);
            if (id)
            {
                *id = (unsigned short)i;
            }
            return 1;
        }
    }
    lua_pop(L, 1);
    KorvelLog("WARNING: Lookup slots all bound\n");
    return 0;
}

KORVEL_EXPORT int KorvelMemoryReleaseLookupSlot(lua_State* L, unsigned short id)
{
    if (!PushBoundProxy(L, id))
    {
        KorvelLog("WARNING: Attempt to release lookup slot %u, but not bound\n", (unsigned)id);
        return 0;
    }
    lua_pop(L, 1);
    // The table is there, since PushBoundProxy has just found the proxy in it.
    PushSlots(L, false);
    lua_pushnil(L);
    lua_rawseti(L, -2, (int)id + 1);
    lua_pop(L, 1);
    return 1;
}

KORVEL_EXPORT int KorvelMemoryPushLookupEncoding(lua_State* L, unsigned short id,
                                                 unsigned short context)
{
    if (!PushBoundProxy(L, id))
    {
        KorvelLog("WARNING: Attempt to push lookup encoding (context = %u), but id = %u not "
                  "bound\n",
                  (unsigned)context, (unsigned)id);
        return 0;
    }
    lua_pop(L, 1);
    // The context fills the upper 16 bits, and the id sits above the two tag bits. Id 5 with
    // context 3 gives 0x30000 | 0x8000 | 0x14 | 1 = 0x38015, from which DecodeLookup reads back 5
    // and 3.
    uintptr_t value = ((uintptr_t)context << 16) | 0x8000 | ((uintptr_t)id << 2) | 1;
    lua_pushlightuserdata(L, reinterpret_cast<void*>(value));
    return 1;
}

KORVEL_EXPORT int KorvelMemoryAcquireInterface(lua_State* L, int index,
                                               KorvelMemoryAcquireState* state)
{
    if (!state)
    {
        return 0;
    }
    // Done before any check on the Lua value, so the failure exits below leave a record with
    // callable operations.
    std::memset(state, 0, sizeof(*state));
    MakeEmpty(state);
    int top = lua_gettop(L);
    // Made absolute because the pushes below would shift a relative index: with 3 values on the
    // stack, -1 becomes 3. The registry index and those below it are pseudo-indices and stay as
    // they are.
    if (index < 0 && index > LUA_REGISTRYINDEX)
    {
        index = top + index + 1;
    }
    bool found = false;
    switch (lua_type(L, index))
    {
    case LUA_TLIGHTUSERDATA:
    {
        unsigned id = 0, context = 0;
        if (DecodeLookup(L, lua_touserdata(L, index), id, context) && PushBoundProxy(L, id))
        {
            Field<int>(state, KORVEL_MEMORY_WORKSPACE_IS_LOOKUP) = 1;
            Field<unsigned>(state, KORVEL_MEMORY_WORKSPACE_SLOT_ID) = id;
            Field<unsigned>(state, KORVEL_MEMORY_WORKSPACE_CONTEXT) = context;
            found = true;
        }
        break;
    }
    case LUA_TSTRING:
        found = PushStringProxy(L);
        break;
    default:
        found = luaL_getmetafield(L, index, "__memory") != 0;
        break;
    }
    // A `__memory` field can hold anything, so what was found is still checked. Resetting the top
    // discards whatever was pushed on the way.
    if (!found || !IsProxy(L, -1))
    {
        lua_settop(L, top);
        return 0;
    }

    int proxy = lua_gettop(L);
    lua_getfenv(L, proxy);
    lua_rawgeti(L, -1, kCallbacks);
    const KorvelMemoryCallbacks* callbacks =
        static_cast<const KorvelMemoryCallbacks*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    lua_rawgeti(L, -1, kNumber);
    Field<int>(state, KORVEL_MEMORY_WORKSPACE_NUMBER) = Qel::LuaNumber::ToInt(L, -1);
    lua_pop(L, 1);
    void* bytes = lua_touserdata(L, proxy);
    size_t size = lua_objlen(L, proxy);
    // A wrapping proxy has no bytes of its own, so the wrapped userdata's block and size are
    // reported instead. A plain proxy made with `dataSize` 0 has no such entry and keeps its own
    // empty block.
    if (size == 0)
    {
        lua_rawgeti(L, -1, kWrapped);
        if (lua_type(L, -1) == LUA_TUSERDATA)
        {
            bytes = lua_touserdata(L, -1);
            size = lua_objlen(L, -1);
        }
        lua_pop(L, 1);
    }
    Field<void*>(state, KORVEL_MEMORY_WORKSPACE_PROXY_BYTES) = bytes;
    Field<size_t>(state, KORVEL_MEMORY_WORKSPACE_PROXY_SIZE) = size;
    Field<unsigned char>(state, KORVEL_MEMORY_WORKSPACE_CLEARED_BYTE) = 0;
    // The proxy stays reachable from its owner (registry, slot or metatable);
    // the callbacks record lives as long as it does.
    lua_settop(L, top);
    if (!callbacks)
    {
        return 0;
    }

    // Called once the workspace fields are filled, so the callback can read them, and with the
    // stack back at its original height. A zero result means the object could not be reached.
    int result = callbacks->getObject(L, index, Workspace(state));
    if (!result)
    {
        KorvelLog("WARNING: Failed to get object memory\n");
        MakeEmpty(state);
        return 0;
    }
    state->callbacks = callbacks;
    // Only supported operations replace the empty ones. For an interface with just
    // `getWriteableBytes`, the read operations still return null and copyBytesTo does nothing.
    if (callbacks->getReadableBytes)
    {
        state->getReadableBytes = Readable;
        state->getReadableBytesOfSize = ReadableOfSize;
        state->copyBytesTo = CopyBytesTo;
    }
    if (callbacks->getWriteableBytes)
    {
        state->getWriteableBytes = Writeable;
        state->getWriteableBytesOfSize = WriteableOfSize;
    }
    // Needs no test, because KorvelMemoryCreateInterface refuses callbacks without `getByteCount`.
    state->getByteCount = ByteCount;
    if (callbacks->resize)
    {
        state->resize = Resize;
    }
    if (callbacks->extension0)
    {
        state->extension0 = Extension0;
    }
    if (callbacks->extension1)
    {
        state->extension1 = Extension1;
    }
    if (callbacks->extension2)
    {
        state->extension2 = Extension2;
    }
    // Passes on the callback's own nonzero result instead of a plain 1.
    return result;
}
