/*
 * KorvelMemory.h: raw byte blocks exchanged between native plugins and the
 * engine through Lua values, without copying them through Lua strings.
 *
 * A plugin describes a block by a KorvelMemoryCallbacks record and wraps it in
 * a Lua value (a memory proxy) with KorvelMemoryCreateInterface. An engine
 * function that takes bytes calls KorvelMemoryAcquireInterface on its argument
 * (a Lua string, a value whose metatable field "__memory" holds a proxy, or a
 * lookup encoding) and reads counts and pointers through the record it fills.
 * Where only a light userdata fits, bind the proxy to a lookup slot and pass
 * the encoding made by KorvelMemoryPushLookupEncoding.
 *
 * All functions run on the main thread and report failure by return value and
 * a "WARNING: ..." log line; none raises a Lua error.
 */
#ifndef KORVEL_MEMORY_H
#define KORVEL_MEMORY_H

#include <stddef.h>

#include <lua.h>

#ifndef KORVEL_EXPORT
#ifdef __cplusplus
#define KORVEL_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define KORVEL_EXPORT extern __attribute__((visibility("default")))
#endif
#endif

/* The record a plugin fills. workspace is the acquire record's workspace
 * (KorvelMemoryAcquireState.workspace), filled by getObject. */
typedef struct KorvelMemoryCallbacks
{
    /* At least one of these two may not be null. */
    const void* (*getReadableBytes)(void* workspace);
    void* (*getWriteableBytes)(void* workspace);
    /* May not be null. */
    size_t (*getByteCount)(void* workspace);
    /* May be null; returns non-zero on success. */
    int (*resize)(void* workspace, size_t size, int writable);
    /* May be null; passed through by the engine. */
    void* (*extension0)(void* workspace);
    int (*extension1)(void* workspace, int a, int b);
    int (*extension2)(void* workspace, int a, int b);
    /* May not be null: called once per acquisition for the value at index;
     * fills the workspace and returns non-zero on success. */
    int (*getObject)(lua_State* L, int index, void* workspace);
    /* Bytes the proxy itself holds; negative: the proxy wraps the full
     * userdata on the top of the stack instead. */
    int dataSize;
} KorvelMemoryCallbacks;

typedef struct KorvelMemoryAcquireState KorvelMemoryAcquireState;

/* The bytes of the workspace, after the engine's fields (see below). */
#define KORVEL_MEMORY_WORKSPACE_SIZE 168

/* Filled by KorvelMemoryAcquireInterface: 256 bytes, part of the binary
 * interface. Every operation takes the record itself first. After a failed
 * acquisition every operation is safe to call and returns null, 0 or nothing. */
struct KorvelMemoryAcquireState
{
    const void* (*getReadableBytes)(KorvelMemoryAcquireState* state);                    /* 0 */
    const void* (*getReadableBytesOfSize)(KorvelMemoryAcquireState* state, size_t size); /* 8 */
    /* Copies min(count, size) bytes to destination; unless noZeroFill, the rest
     * of the size bytes are zeroed. A null destination does nothing. */
    void (*copyBytesTo)(KorvelMemoryAcquireState* state, void* destination, size_t size,
                        int noZeroFill);                                            /* 16 */
    void* (*getWriteableBytes)(KorvelMemoryAcquireState* state);                    /* 24 */
    void* (*getWriteableBytesOfSize)(KorvelMemoryAcquireState* state, size_t size); /* 32 */
    int (*resize)(KorvelMemoryAcquireState* state, size_t size, int writable);      /* 40 */
    size_t (*getByteCount)(KorvelMemoryAcquireState* state);                        /* 48 */
    void* (*extension0)(KorvelMemoryAcquireState* state);                           /* 56 */
    int (*extension1)(KorvelMemoryAcquireState* state, int a, int b);               /* 64 */
    int (*extension2)(KorvelMemoryAcquireState* state, int a, int b);               /* 72 */
    /* The proxy's callbacks (borrowed; valid while the proxy lives). */
    const KorvelMemoryCallbacks* callbacks; /* 80 */
    /* From 88: given to every callback. The engine sets, at these byte offsets
     * within the workspace: 0 int, 1 when the value was a lookup encoding;
     * 8 unsigned int slot id and 16 unsigned int context (lookup encodings
     * only); 64 a byte cleared to 0; 128 pointer to the proxy's bytes (or the
     * wrapped userdata's); 136 size_t size of those bytes; 144 int the proxy's
     * number. The rest belongs to the plugin's getObject. */
    union
    {
        unsigned char bytes[KORVEL_MEMORY_WORKSPACE_SIZE];
        void* alignPointer;
        double alignDouble;
    } workspace;
};

#define KORVEL_MEMORY_WORKSPACE_IS_LOOKUP 0
#define KORVEL_MEMORY_WORKSPACE_SLOT_ID 8
#define KORVEL_MEMORY_WORKSPACE_CONTEXT 16
#define KORVEL_MEMORY_WORKSPACE_CLEARED_BYTE 64
#define KORVEL_MEMORY_WORKSPACE_PROXY_BYTES 128
#define KORVEL_MEMORY_WORKSPACE_PROXY_SIZE 136
#define KORVEL_MEMORY_WORKSPACE_NUMBER 144

typedef char KorvelMemoryAcquireStateIs256Bytes[sizeof(KorvelMemoryAcquireState) == 256 ? 1 : -1];

/* Pushes a new proxy and returns 1 (with dataSize < 0 it replaces the
 * userdata on the top); returns 0 and pushes nothing when a required callback
 * is missing or dataSize < 0 without a userdata on the top. */
KORVEL_EXPORT int KorvelMemoryCreateInterface(lua_State* L, const KorvelMemoryCallbacks* callbacks);

/* Pops the proxy on the top into a free lookup slot (ids 0 to 4094) and
 * stores its id; returns 0, leaving the stack alone, when the top is not a
 * proxy or every slot is bound. */
KORVEL_EXPORT int KorvelMemoryBindLookupSlot(lua_State* L, unsigned short* id);
KORVEL_EXPORT int KorvelMemoryReleaseLookupSlot(lua_State* L, unsigned short id);

/* Pushes the light userdata (context << 16) | 0x8000 | (id << 2) | 1 naming a
 * bound slot; returns 0 and pushes nothing when the slot is not bound. */
KORVEL_EXPORT int KorvelMemoryPushLookupEncoding(lua_State* L, unsigned short id,
                                                 unsigned short context);

/* Fills state for the value at index; non-zero on success. state may not be
 * null and must be a whole KorvelMemoryAcquireState. */
KORVEL_EXPORT int KorvelMemoryAcquireInterface(lua_State* L, int index,
                                               KorvelMemoryAcquireState* state);

#endif /* KORVEL_MEMORY_H */
