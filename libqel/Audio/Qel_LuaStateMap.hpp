/*
 * Offers plain C calls to keep typed entries in Lua tables. One macro produces the set, get, find
 * and remove calls for four kinds of key, and iterators are small structs returned by value. An
 * iterator carries a snapshot of the key and value it stands on: the cached getters answer from
 * that snapshot, while the value getters go back to the table. The sound player in
 * Qel_PlatformOpenALPlayer.cpp keeps three such maps in one Lua state.
 */
#pragma once

// A string/pointer/number dictionary whose storage is a plain table in a Lua
// state the map owns or shares. Several maps may share one state; the last
// one freed closes it.

#include <cstddef>

// Declared only by name, so users of the map need not include the Lua headers.
struct lua_State;

extern "C"
{

    // Has the parameters of Lua's own lua_Alloc. Under that contract nsize 0 asks for ptr to be
    // freed, and a null result for any other size means the request failed.
    typedef void* (*LuaStateMapAllocator)(void* data, void* ptr, size_t osize, size_t nsize);

    // Maps that share a state hold the same `state` pointer, and tableRef tells their tables
    // apart.
    typedef struct LuaStateMap
    {
        lua_State* state;
        LuaStateMapAllocator allocator;
        void* allocatorData;
        int tableRef;
    } LuaStateMap;

    // Only one member holds at a time, so the key or value type must be known before reading. A
    // string keeps its length here and its characters in the separate keyString or valueString. No
    // member is for integers; a double holds them exactly only up to 2^53.
    typedef union LuaStateMapKeyValue
    {
        const void* pointer;
        double number;
        size_t length;
    } LuaStateMapKeyValue;

    // Copying an iterator copies the two string pointers and the map pointer, not what they point
    // to, so the map must outlive each copy.
    typedef struct LuaStateMapIterator
    {
        LuaStateMapKeyValue key;
        const char* keyString;
        LuaStateMapKeyValue value;
        const char* valueString;
        LuaStateMap* map;
        int tableRef;
        int keyType;
        int valueType;
        bool atEnd;
        bool removedHere;
    } LuaStateMapIterator;

    typedef struct LuaStateMapVersion
    {
        unsigned char major, minor, patch;
    } LuaStateMapVersion;

    LuaStateMap* LuaStateMap_Create(void);
    LuaStateMap* LuaStateMap_CreateWithAllocator(LuaStateMapAllocator allocator, void* data);
    // The two counts correspond to those of lua_createtable. In Lua they only reserve room in
    // advance: a table grows past them when more entries arrive.
    LuaStateMap* LuaStateMap_CreateWithSizeHints(int arrayCount, int hashCount);
    LuaStateMap* LuaStateMap_CreateWithAllocatorAndSizeHints(LuaStateMapAllocator allocator,
                                                             void* data, int arrayCount,
                                                             int hashCount);
    // Adds a further table to the state `map` already uses. The sound player creates its first map
    // with LuaStateMap_Create and the other two with this call.
    LuaStateMap* LuaStateMap_CreateSharingState(LuaStateMap* map);
    LuaStateMap* LuaStateMap_CreateSharingStateWithSizeHints(LuaStateMap* map, int arrayCount,
                                                             int hashCount);
    LuaStateMap* LuaStateMap_CreateOnLuaState(lua_State* L);
    LuaStateMap* LuaStateMap_CreateOnLuaStateWithSizeHints(lua_State* L, int arrayCount,
                                                           int hashCount);
    LuaStateMap* LuaStateMap_CreateOnLuaStateWithAllocatorAndSizeHints(
        lua_State* L, LuaStateMapAllocator allocator, void* data, int arrayCount, int hashCount);
    void LuaStateMap_Free(LuaStateMap* map);
    // Belongs to the last map on a state, because closing a Lua state destroys each table in it.
    // The sound player frees two of its maps with LuaStateMap_Free first and passes the third
    // here.
    void LuaStateMap_FreeAndCloseState(LuaStateMap* map);
    const LuaStateMapVersion* LuaStateMap_GetLinkedVersion(void);

// Setters return the map's copy of a String key (null for other keys).
#define LUASTATEMAP_DECLARE_FOR_KEY(KeyName, KeyType)                                              \
    const char* LuaStateMap_SetStringFor##KeyName(LuaStateMap* map, const char* value,             \
                                                  KeyType key);                                    \
    const char* LuaStateMap_SetStringWithLengthFor##KeyName(LuaStateMap* map, const char* value,   \
                                                            size_t length, KeyType key);           \
    const char* LuaStateMap_SetPointerFor##KeyName(LuaStateMap* map, void* value, KeyType key);    \
    const char* LuaStateMap_SetNumberFor##KeyName(LuaStateMap* map, double value, KeyType key);    \
    const char* LuaStateMap_SetIntegerFor##KeyName(LuaStateMap* map, ptrdiff_t value,              \
                                                   KeyType key);                                   \
    const char* LuaStateMap_GetStringFor##KeyName(LuaStateMap* map, KeyType key);                  \
    const char* LuaStateMap_GetStringWithLengthFor##KeyName(LuaStateMap* map, KeyType key,         \
                                                            size_t* length);                       \
    void* LuaStateMap_GetPointerFor##KeyName(LuaStateMap* map, KeyType key);                       \
    double LuaStateMap_GetNumberFor##KeyName(LuaStateMap* map, KeyType key);                       \
    ptrdiff_t LuaStateMap_GetIntegerFor##KeyName(LuaStateMap* map, KeyType key);                   \
    void LuaStateMap_Remove##KeyName(LuaStateMap* map, KeyType key);                               \
    bool LuaStateMap_Exists##KeyName(LuaStateMap* map, KeyType key);                               \
    LuaStateMapIterator LuaStateMap_Find##KeyName(LuaStateMap* map, KeyType key);

    // Each of these lines declares thirteen functions, LuaStateMap_SetPointerForString and
    // LuaStateMap_FindString among them. In the setters the value comes before the key:
    // SetPointerForString(map, data, path) files data under path.
    LUASTATEMAP_DECLARE_FOR_KEY(String, const char*)
    LUASTATEMAP_DECLARE_FOR_KEY(Pointer, const void*)
    LUASTATEMAP_DECLARE_FOR_KEY(Number, double)
    LUASTATEMAP_DECLARE_FOR_KEY(Integer, ptrdiff_t)
#undef LUASTATEMAP_DECLARE_FOR_KEY

    void LuaStateMap_Clear(LuaStateMap* map);
    void LuaStateMap_Purge(LuaStateMap* map);
    bool LuaStateMap_IsEmpty(LuaStateMap* map);
    size_t LuaStateMap_Count(LuaStateMap* map);
    size_t LuaStateMap_GetKeysString(LuaStateMap* map, const char** keys, size_t capacity);
    size_t LuaStateMap_GetKeysPointer(LuaStateMap* map, void** keys, size_t capacity);
    size_t LuaStateMap_GetKeysNumber(LuaStateMap* map, double* keys, size_t capacity);
    size_t LuaStateMap_GetKeysInteger(LuaStateMap* map, ptrdiff_t* keys, size_t capacity);

    // Lua gives the keys of a table no defined order, so callers must not depend on one. While a
    // Lua table is being traversed, existing entries may be changed or cleared, but adding a new
    // key makes the traversal undefined.
    LuaStateMapIterator LuaStateMap_GetIteratorAtBegin(LuaStateMap* map);
    LuaStateMapIterator LuaStateMap_GetIteratorAtEnd(LuaStateMap* map);
    bool LuaStateMap_IteratorNext(LuaStateMapIterator* it);
    // To be asked of a Find result before its value is used, as LoadSound in the sound player
    // does.
    bool LuaStateMap_IteratorIsNotFound(const LuaStateMapIterator* it);
    bool LuaStateMap_IteratorIsEqual(const LuaStateMapIterator* a, const LuaStateMapIterator* b);
    const char* LuaStateMap_GetKeyString(const LuaStateMapIterator* it);
    const void* LuaStateMap_GetKeyPointer(const LuaStateMapIterator* it);
    double LuaStateMap_GetKeyNumber(const LuaStateMapIterator* it);
    ptrdiff_t LuaStateMap_GetKeyInteger(const LuaStateMapIterator* it);
    // The cached getters take a const iterator and so cannot refresh it: a value set after the
    // iterator got here does not show.
    const char* LuaStateMap_GetCachedValueString(const LuaStateMapIterator* it);
    void* LuaStateMap_GetCachedValuePointer(const LuaStateMapIterator* it);
    double LuaStateMap_GetCachedValueNumber(const LuaStateMapIterator* it);
    ptrdiff_t LuaStateMap_GetCachedValueInteger(const LuaStateMapIterator* it);
    // Lua strings may contain zero bytes, so strlen can come out shorter than the length given
    // here.
    const char* LuaStateMap_GetKeyStringWithLength(const LuaStateMapIterator* it, size_t* length);
    size_t LuaStateMap_GetKeyStringLength(const LuaStateMapIterator* it);
    const char* LuaStateMap_GetCachedValueStringWithLength(const LuaStateMapIterator* it,
                                                           size_t* length);
    size_t LuaStateMap_GetCachedValueStringLength(const LuaStateMapIterator* it);
    // Read the entry anew (it may have changed since the iterator reached it) and
    // cache what they read.
    const char* LuaStateMap_GetValueString(LuaStateMapIterator* it);
    const char* LuaStateMap_GetValueStringWithLength(LuaStateMapIterator* it, size_t* length);
    void* LuaStateMap_GetValuePointer(LuaStateMapIterator* it);
    double LuaStateMap_GetValueNumber(LuaStateMapIterator* it);
    ptrdiff_t LuaStateMap_GetValueInteger(LuaStateMapIterator* it);
    int LuaStateMap_GetValueType(LuaStateMapIterator* it);
    bool LuaStateMap_ExistsAtIterator(LuaStateMapIterator* it);
    // The setters at an iterator need no key argument, since the iterator already holds it.
    void LuaStateMap_SetValueStringAtIterator(LuaStateMapIterator* it, const char* value);
    void LuaStateMap_SetValueStringWithLengthAtIterator(LuaStateMapIterator* it, const char* value,
                                                        size_t length);
    void LuaStateMap_SetValuePointerAtIterator(LuaStateMapIterator* it, void* value);
    void LuaStateMap_SetValueNumberAtIterator(LuaStateMapIterator* it, double value);
    void LuaStateMap_SetValueIntegerAtIterator(LuaStateMapIterator* it, ptrdiff_t value);
    bool LuaStateMap_RemoveAtIterator(LuaStateMapIterator* it);
    int LuaStateMap_GetKeyType(const LuaStateMapIterator* it);
    int LuaStateMap_GetCachedValueType(const LuaStateMapIterator* it);

} // extern "C"
