#include "Qel_LuaStateMap.hpp"

#include "Qel_LuaNumber.hpp"

#include <lua.hpp>

#include <cstdlib>
#include <cstring>

namespace
{

LuaStateMap* NewRecord(LuaStateMapAllocator allocator, void* data)
{
    void* p = allocator ? allocator(data, nullptr, 0, sizeof(LuaStateMap))
                        : std::calloc(1, sizeof(LuaStateMap));
    if (p)
    {
        std::memset(p, 0, sizeof(LuaStateMap));
    }
    return static_cast<LuaStateMap*>(p);
}

void FreeRecord(LuaStateMap* map)
{
    if (map->allocator)
    {
        map->allocator(map->allocatorData, map, sizeof(LuaStateMap), 0);
    }
    else
    {
        std::free(map);
    }
}

void* DefaultAlloc(void*, void* ptr, size_t, size_t nsize)
{
    if (nsize == 0)
    {
        std::free(ptr);
        return nullptr;
    }
    return std::realloc(ptr, nsize);
}

LuaStateMap* CreateOn(lua_State* L, LuaStateMapAllocator allocator, void* data, int narr, int nrec)
{
    LuaStateMap* map = NewRecord(allocator, data);
    if (!map)
    {
        return nullptr;
    }
    map->state = L;
    map->allocator = allocator;
    map->allocatorData = data;
    lua_createtable(L, narr < 0 ? 0 : narr, nrec < 0 ? 0 : nrec);
    map->tableRef = luaL_ref(L, LUA_REGISTRYINDEX);
    return map;
}

LuaStateMap* CreateWithState(LuaStateMapAllocator allocator, void* data, int narr, int nrec)
{
    lua_State* L = lua_newstate(allocator ? allocator : &DefaultAlloc, data);
    if (!L)
    {
        return nullptr;
    }
    LuaStateMap* map = CreateOn(L, allocator, data, narr, nrec);
    if (!map)
    {
        lua_close(L);
    }
    return map;
}

// Each operation pushes the table, works, and restores the stack height.
struct Scope
{
    lua_State* L;
    int top;
    explicit Scope(LuaStateMap* map) : L(map->state), top(lua_gettop(map->state))
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, map->tableRef);
    }
    ~Scope() { lua_settop(L, top); }
};

void PushKey(lua_State* L, const char* key)
{
    lua_pushstring(L, key);
}
void PushKey(lua_State* L, const void* key)
{
    lua_pushlightuserdata(L, const_cast<void*>(key));
}
void PushKey(lua_State* L, double key)
{
    lua_pushnumber(L, key);
}
void PushKey(lua_State* L, ptrdiff_t key)
{
    lua_pushinteger(L, key);
}

bool IsNullKey(const char* key)
{
    return key == nullptr;
}
template <typename T> bool IsNullKey(T)
{
    return false;
}

bool IsSupported(int type)
{
    return type == LUA_TLIGHTUSERDATA || type == LUA_TNUMBER || type == LUA_TSTRING ||
           type == LUA_TUSERDATA;
}

// Reads the value at the stack top into an iterator's cache.
void CacheValue(lua_State* L, LuaStateMapIterator& it)
{
    const int type = lua_type(L, -1);
    it.valueType = IsSupported(type) ? type : -1;
    it.valueString = nullptr;
    it.value.pointer = nullptr;
    switch (type)
    {
    case LUA_TNUMBER:
        it.value.number = lua_tonumber(L, -1);
        break;
    case LUA_TSTRING:
        it.valueString = lua_tolstring(L, -1, &it.value.length);
        break;
    case LUA_TLIGHTUSERDATA:
    case LUA_TUSERDATA:
        it.value.pointer = lua_touserdata(L, -1);
        break;
    default:
        break;
    }
}

// Reads the key at the stack top into the iterator; false for a key kind the
// map does not hold.
bool CacheKey(lua_State* L, LuaStateMapIterator& it)
{
    const int type = lua_type(L, -1);
    it.keyString = nullptr;
    it.key.pointer = nullptr;
    switch (type)
    {
    case LUA_TNUMBER:
        it.key.number = lua_tonumber(L, -1);
        break;
    case LUA_TSTRING:
        it.keyString = lua_tolstring(L, -1, &it.key.length);
        break;
    case LUA_TLIGHTUSERDATA:
        it.key.pointer = lua_touserdata(L, -1);
        break;
    default:
        it.keyType = -1;
        return false;
    }
    it.keyType = type;
    return true;
}

void PushIteratorKey(lua_State* L, const LuaStateMapIterator& it)
{
    switch (it.keyType)
    {
    case LUA_TNUMBER:
        lua_pushnumber(L, it.key.number);
        break;
    case LUA_TSTRING:
        lua_pushlstring(L, it.keyString, it.key.length);
        break;
    case LUA_TLIGHTUSERDATA:
        lua_pushlightuserdata(L, const_cast<void*>(it.key.pointer));
        break;
    default:
        lua_pushnil(L);
        break;
    }
}

LuaStateMapIterator EndIterator(LuaStateMap* map)
{
    LuaStateMapIterator it;
    std::memset(&it, 0, sizeof(it));
    it.map = map;
    it.tableRef = map ? map->tableRef : -2;
    it.keyType = -1;
    it.valueType = -1;
    it.atEnd = true;
    return it;
}

LuaStateMapIterator NotFound(LuaStateMap* map)
{
    LuaStateMapIterator it = EndIterator(map);
    it.tableRef = -2;
    return it;
}

// With the table at -2 and a key at -1 (or nil), steps with `next` and fills
// the iterator; leaves the stack as it found it minus the key.
bool Advance(lua_State* L, LuaStateMapIterator& it)
{
    if (lua_next(L, -2) == 0)
    {
        it.atEnd = true;
        it.keyType = -1;
        it.valueType = -1;
        return false;
    }
    CacheValue(L, it);
    lua_pop(L, 1);
    if (!CacheKey(L, it))
    {
        lua_pop(L, 1);
        it.atEnd = true;
        it.valueType = -1;
        return false;
    }
    lua_pop(L, 1);
    it.atEnd = false;
    return true;
}

// The state's own copy of a string key (Lua interns strings, so it lives as
// long as the entry does); null for other keys.
const char* KeyCopy(lua_State* L, const char* key)
{
    lua_pushstring(L, key);
    const char* copy = lua_tostring(L, -1);
    lua_pop(L, 1);
    return copy;
}
template <typename T> const char* KeyCopy(lua_State*, T)
{
    return nullptr;
}

// Stores the value at the state's top under key and pops it; with a null key
// only pops.
template <typename Key> const char* SetValue(LuaStateMap* map, Key key)
{
    lua_State* L = map->state;
    if (IsNullKey(key))
    {
        lua_pop(L, 1);
        return nullptr;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, map->tableRef);
    PushKey(L, key);
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 2);
    return KeyCopy(L, key);
}

template <typename Key>
const char* SetString(LuaStateMap* map, const char* value, size_t len, Key key)
{
    if (!map || IsNullKey(key))
    {
        return nullptr;
    }
    lua_State* L = map->state;
    if (value)
    {
        lua_pushlstring(L, value, len);
    }
    else
    {
        lua_pushliteral(L, "");
    }
    return SetValue(map, key);
}

template <typename Key> bool GetRaw(LuaStateMap* map, Key key)
{
    // Leaves the table and the value on the stack (popped by the caller's scope).
    PushKey(map->state, key);
    lua_rawget(map->state, -2);
    return !lua_isnil(map->state, -1);
}

} // namespace

extern "C"
{

    LuaStateMap* LuaStateMap_Create(void)
    {
        return CreateWithState(nullptr, nullptr, 0, 0);
    }
    LuaStateMap* LuaStateMap_CreateWithAllocator(LuaStateMapAllocator allocator, void* data)
    {
        return CreateWithState(allocator, data, 0, 0);
    }
    LuaStateMap* LuaStateMap_CreateWithSizeHints(int arrayCount, int hashCount)
    {
        return CreateWithState(nullptr, nullptr, arrayCount, hashCount);
    }
    LuaStateMap* LuaStateMap_CreateWithAllocatorAndSizeHints(LuaStateMapAllocator allocator,
                                                             void* data, int arrayCount,
                                                             int hashCount)
    {
        return CreateWithState(allocator, data, arrayCount, hashCount);
    }
    LuaStateMap* LuaStateMap_CreateSharingState(LuaStateMap* map)
    {
        return map ? CreateOn(map->state, map->allocator, map->allocatorData, 0, 0) : nullptr;
    }
    LuaStateMap* LuaStateMap_CreateSharingStateWithSizeHints(LuaStateMap* map, int arrayCount,
                                                             int hashCount)
    {
        return map ? CreateOn(map->state, map->allocator, map->allocatorData, arrayCount, hashCount)
                   : nullptr;
    }
    LuaStateMap* LuaStateMap_CreateOnLuaState(lua_State* L)
    {
        return L ? CreateOn(L, nullptr, nullptr, 0, 0) : nullptr;
    }
    LuaStateMap* LuaStateMap_CreateOnLuaStateWithSizeHints(lua_State* L, int arrayCount,
                                                           int hashCount)
    {
        return L ? CreateOn(L, nullptr, nullptr, arrayCount, hashCount) : nullptr;
    }
    LuaStateMap* LuaStateMap_CreateOnLuaStateWithAllocatorAndSizeHints(
        lua_State* L, LuaStateMapAllocator allocator, void* data, int arrayCount, int hashCount)
    {
        return L ? CreateOn(L, allocator, data, arrayCount, hashCount) : nullptr;
    }

    void LuaStateMap_Free(LuaStateMap* map)
    {
        if (!map)
        {
            return;
        }
        luaL_unref(map->state, LUA_REGISTRYINDEX, map->tableRef);
        lua_gc(map->state, LUA_GCCOLLECT, 0);
        FreeRecord(map);
    }

    void LuaStateMap_FreeAndCloseState(LuaStateMap* map)
    {
        if (!map)
        {
            return;
        }
        lua_close(map->state);
        FreeRecord(map);
    }

    const LuaStateMapVersion* LuaStateMap_GetLinkedVersion(void)
    {
        static const LuaStateMapVersion kVersion = {0, 2, 0};
        return &kVersion;
    }

#define LUASTATEMAP_DEFINE_FOR_KEY(KeyName, KeyType)                                               \
    const char* LuaStateMap_SetStringFor##KeyName(LuaStateMap* map, const char* value,             \
                                                  KeyType key)                                     \
    {                                                                                              \
        return SetString(map, value, value ? std::strlen(value) : 0, key);                         \
    }                                                                                              \
    const char* LuaStateMap_SetStringWithLengthFor##KeyName(LuaStateMap* map, const char* value,   \
                                                            size_t length, KeyType key)            \
    {                                                                                              \
        return SetString(map, value, value ? length : 0, key);                                     \
    }                                                                                              \
    const char* LuaStateMap_SetPointerFor##KeyName(LuaStateMap* map, void* value, KeyType key)     \
    {                                                                                              \
        if (!map || IsNullKey(key))                                                                \
        {                                                                                          \
            return nullptr;                                                                        \
        }                                                                                          \
        lua_pushlightuserdata(map->state, value);                                                  \
        return SetValue(map, key);                                                                 \
    }                                                                                              \
    const char* LuaStateMap_SetNumberFor##KeyName(LuaStateMap* map, double value, KeyType key)     \
    {                                                                                              \
        if (!map || IsNullKey(key))                                                                \
        {                                                                                          \
            return nullptr;                                                                        \
        }                                                                                          \
        lua_pushnumber(map->state, value);                                                         \
        return SetValue(map, key);                                                                 \
    }                                                                                              \
    const char* LuaStateMap_SetIntegerFor##KeyName(LuaStateMap* map, ptrdiff_t value, KeyType key) \
    {                                                                                              \
        if (!map || IsNullKey(key))                                                                \
        {                                                                                          \
            return nullptr;                                                                        \
        }                                                                                          \
        lua_pushinteger(map->state, value);                                                        \
        return SetValue(map, key);                                                                 \
    }                                                                                              \
    const char* LuaStateMap_GetStringWithLengthFor##KeyName(LuaStateMap* map, KeyType key,         \
                                                            size_t* length)                        \
    {                                                                                              \
        if (length)                                                                                \
        {                                                                                          \
            *length = 0;                                                                           \
        }                                                                                          \
        if (!map || IsNullKey(key))                                                                \
        {                                                                                          \
            return nullptr;                                                                        \
        }                                                                                          \
        Scope scope(map);                                                                          \
        GetRaw(map, key);                                                                          \
        const int type = lua_type(scope.L, -1);                                                    \
        if (type != LUA_TSTRING && type != LUA_TNUMBER)                                            \
        {                                                                                          \
            return nullptr;                                                                        \
        }                                                                                          \
        /* Numbers convert in place, so the string is the table's own copy. */                     \
        if (type == LUA_TNUMBER)                                                                   \
        {                                                                                          \
            PushKey(scope.L, key);                                                                 \
            lua_pushstring(scope.L, lua_tostring(scope.L, -2));                                    \
            lua_rawset(scope.L, -4);                                                               \
            lua_pop(scope.L, 1);                                                                   \
            GetRaw(map, key);                                                                      \
        }                                                                                          \
        size_t n = 0;                                                                              \
        const char* s = lua_tolstring(scope.L, -1, &n);                                            \
        if (length)                                                                                \
        {                                                                                          \
            *length = n;                                                                           \
        }                                                                                          \
        return s;                                                                                  \
    }                                                                                              \
    const char* LuaStateMap_GetStringFor##KeyName(LuaStateMap* map, KeyType key)                   \
    {                                                                                              \
        return LuaStateMap_GetStringWithLengthFor##KeyName(map, key, nullptr);                     \
    }                                                                                              \
    void* LuaStateMap_GetPointerFor##KeyName(LuaStateMap* map, KeyType key)                        \
    {                                                                                              \
        if (!map || IsNullKey(key))                                                                \
        {                                                                                          \
            return nullptr;                                                                        \
        }                                                                                          \
        Scope scope(map);                                                                          \
        GetRaw(map, key);                                                                          \
        return lua_touserdata(scope.L, -1);                                                        \
    }                                                                                              \
    double LuaStateMap_GetNumberFor##KeyName(LuaStateMap* map, KeyType key)                        \
    {                                                                                              \
        if (!map || IsNullKey(key))                                                                \
        {                                                                                          \
            return 0;                                                                              \
        }                                                                                          \
        Scope scope(map);                                                                          \
        GetRaw(map, key);                                                                          \
        return lua_tonumber(scope.L, -1);                                                          \
    }                                                                                              \
    ptrdiff_t LuaStateMap_GetIntegerFor##KeyName(LuaStateMap* map, KeyType key)                    \
    {                                                                                              \
        if (!map || IsNullKey(key))                                                                \
        {                                                                                          \
            return 0;                                                                              \
        }                                                                                          \
        Scope scope(map);                                                                          \
        GetRaw(map, key);                                                                          \
        return Qel::LuaNumber::ToInt64(lua_tonumber(scope.L, -1));                                 \
    }                                                                                              \
    void LuaStateMap_Remove##KeyName(LuaStateMap* map, KeyType key)                                \
    {                                                                                              \
        if (map && !IsNullKey(key))                                                                \
        {                                                                                          \
            lua_pushnil(map->state);                                                               \
            SetValue(map, key);                                                                    \
        }                                                                                          \
    }                                                                                              \
    bool LuaStateMap_Exists##KeyName(LuaStateMap* map, KeyType key)                                \
    {                                                                                              \
        if (!map || IsNullKey(key))                                                                \
        {                                                                                          \
            return false;                                                                          \
        }                                                                                          \
        Scope scope(map);                                                                          \
        return GetRaw(map, key);                                                                   \
    }                                                                                              \
    LuaStateMapIterator LuaStateMap_Find##KeyName(LuaStateMap* map, KeyType key)                   \
    {                                                                                              \
        if (!map || IsNullKey(key))                                                                \
        {                                                                                          \
            return NotFound(map);                                                                  \
        }                                                                                          \
        Scope scope(map);                                                                          \
        LuaStateMapIterator it = NotFound(map);                                                    \
        PushKey(scope.L, key);                                                                     \
        lua_pushvalue(scope.L, -1);                                                                \
        lua_rawget(scope.L, -3);                                                                   \
        if (!IsSupported(lua_type(scope.L, -1)))                                                   \
        {                                                                                          \
            return it;                                                                             \
        }                                                                                          \
        CacheValue(scope.L, it);                                                                   \
        lua_pop(scope.L, 1);                                                                       \
        CacheKey(scope.L, it);                                                                     \
        it.tableRef = map->tableRef;                                                               \
        it.atEnd = false;                                                                          \
        return it;                                                                                 \
    }

    LUASTATEMAP_DEFINE_FOR_KEY(String, const char*)
    LUASTATEMAP_DEFINE_FOR_KEY(Pointer, const void*)
    LUASTATEMAP_DEFINE_FOR_KEY(Number, double)
    LUASTATEMAP_DEFINE_FOR_KEY(Integer, ptrdiff_t)
#undef LUASTATEMAP_DEFINE_FOR_KEY

    void LuaStateMap_Clear(LuaStateMap* map)
    {
        if (!map)
        {
            return;
        }
        Scope scope(map);
        lua_pushnil(scope.L);
        while (lua_next(scope.L, -2) != 0)
        {
            lua_pop(scope.L, 1);
            lua_pushvalue(scope.L, -1);
            lua_pushnil(scope.L);
            lua_rawset(scope.L, -4);
        }
    }

    void LuaStateMap_Purge(LuaStateMap* map)
    {
        if (!map)
        {
            return;
        }
        lua_newtable(map->state);
        lua_rawseti(map->state, LUA_REGISTRYINDEX, map->tableRef);
        lua_gc(map->state, LUA_GCCOLLECT, 0);
    }

    bool LuaStateMap_IsEmpty(LuaStateMap* map)
    {
        if (!map)
        {
            return true;
        }
        Scope scope(map);
        lua_pushnil(scope.L);
        return lua_next(scope.L, -2) == 0;
    }

    size_t LuaStateMap_Count(LuaStateMap* map)
    {
        return LuaStateMap_GetKeysPointer(map, nullptr, 0);
    }

} // extern "C"

namespace
{
template <typename T, typename Read>
size_t GetKeys(LuaStateMap* map, T* keys, size_t capacity, Read read)
{
    if (!map)
    {
        return 0;
    }
    Scope scope(map);
    size_t n = 0;
    lua_pushnil(scope.L);
    while (lua_next(scope.L, -2) != 0)
    {
        lua_pop(scope.L, 1);
        if (keys && n < capacity)
        {
            keys[n] = read(scope.L);
        }
        ++n;
    }
    return n;
}
} // namespace

extern "C"
{

    size_t LuaStateMap_GetKeysString(LuaStateMap* map, const char** keys, size_t capacity)
    {
        // lua_tostring would turn a number key into a string in place and break
        // the walk, so only string keys are read.
        return GetKeys(map, keys, capacity,
                       [](lua_State* L) -> const char*
                       { return lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr; });
    }
    size_t LuaStateMap_GetKeysPointer(LuaStateMap* map, void** keys, size_t capacity)
    {
        return GetKeys(map, keys, capacity, [](lua_State* L) { return lua_touserdata(L, -1); });
    }
    size_t LuaStateMap_GetKeysNumber(LuaStateMap* map, double* keys, size_t capacity)
    {
        return GetKeys(map, keys, capacity,
                       [](lua_State* L)
                       { return lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : 0.0; });
    }
    size_t LuaStateMap_GetKeysInteger(LuaStateMap* map, ptrdiff_t* keys, size_t capacity)
    {
        return GetKeys(map, keys, capacity,
                       [](lua_State* L) -> ptrdiff_t {
                           return lua_type(L, -1) == LUA_TNUMBER
                                      ? Qel::LuaNumber::ToInt64(lua_tonumber(L, -1))
                                      : 0;
                       });
    }

    LuaStateMapIterator LuaStateMap_GetIteratorAtBegin(LuaStateMap* map)
    {
        LuaStateMapIterator it = EndIterator(map);
        if (!map)
        {
            return it;
        }
        Scope scope(map);
        lua_pushnil(scope.L);
        Advance(scope.L, it);
        return it;
    }

    LuaStateMapIterator LuaStateMap_GetIteratorAtEnd(LuaStateMap* map)
    {
        return EndIterator(map);
    }

    bool LuaStateMap_IteratorNext(LuaStateMapIterator* it)
    {
        if (!it || !it->map || it->atEnd || it->tableRef == -2)
        {
            return false;
        }
        if (it->removedHere)
        {
            it->removedHere = false;
            return !it->atEnd;
        }
        Scope scope(it->map);
        PushIteratorKey(scope.L, *it);
        return Advance(scope.L, *it);
    }

    bool LuaStateMap_IteratorIsNotFound(const LuaStateMapIterator* it)
    {
        return !it || it->tableRef == -2;
    }

    bool LuaStateMap_IteratorIsEqual(const LuaStateMapIterator* a, const LuaStateMapIterator* b)
    {
        if (!a || !b)
        {
            return a == b;
        }
        if (a->map != b->map || a->tableRef != b->tableRef || a->atEnd != b->atEnd)
        {
            return false;
        }
        if (a->atEnd)
        {
            return true;
        }
        if (a->keyType != b->keyType)
        {
            return false;
        }
        switch (a->keyType)
        {
        case LUA_TNUMBER:
            return a->key.number == b->key.number;
        case LUA_TSTRING:
            return a->key.length == b->key.length &&
                   std::memcmp(a->keyString, b->keyString, a->key.length) == 0;
        default:
            return a->key.pointer == b->key.pointer;
        }
    }

    namespace
    {
    bool OnEntry(const LuaStateMapIterator* it)
    {
        return it && !it->atEnd && !it->removedHere && it->tableRef != -2;
    }
    } // namespace

    const char* LuaStateMap_GetKeyString(const LuaStateMapIterator* it)
    {
        return OnEntry(it) && it->keyType == LUA_TSTRING ? it->keyString : nullptr;
    }
    const void* LuaStateMap_GetKeyPointer(const LuaStateMapIterator* it)
    {
        return OnEntry(it) && it->keyType == LUA_TLIGHTUSERDATA ? it->key.pointer : nullptr;
    }
    double LuaStateMap_GetKeyNumber(const LuaStateMapIterator* it)
    {
        return OnEntry(it) && it->keyType == LUA_TNUMBER ? it->key.number : 0.0;
    }
    ptrdiff_t LuaStateMap_GetKeyInteger(const LuaStateMapIterator* it)
    {
        return static_cast<ptrdiff_t>(LuaStateMap_GetKeyNumber(it));
    }
    const char* LuaStateMap_GetCachedValueString(const LuaStateMapIterator* it)
    {
        return OnEntry(it) && it->valueType == LUA_TSTRING ? it->valueString : nullptr;
    }
    void* LuaStateMap_GetCachedValuePointer(const LuaStateMapIterator* it)
    {
        return OnEntry(it) &&
                       (it->valueType == LUA_TLIGHTUSERDATA || it->valueType == LUA_TUSERDATA)
                   ? const_cast<void*>(it->value.pointer)
                   : nullptr;
    }
    double LuaStateMap_GetCachedValueNumber(const LuaStateMapIterator* it)
    {
        return OnEntry(it) && it->valueType == LUA_TNUMBER ? it->value.number : 0.0;
    }
    ptrdiff_t LuaStateMap_GetCachedValueInteger(const LuaStateMapIterator* it)
    {
        return static_cast<ptrdiff_t>(LuaStateMap_GetCachedValueNumber(it));
    }

    bool LuaStateMap_RemoveAtIterator(LuaStateMapIterator* it)
    {
        if (!OnEntry(it) || !it->map)
        {
            return false;
        }
        Scope scope(it->map);
        PushIteratorKey(scope.L, *it);
        lua_pushvalue(scope.L, -1); // the current key, kept for the removal
        LuaStateMapIterator next = *it;
        lua_insert(scope.L, -3); // key, table, key
        Advance(scope.L, next);  // pops the key it stepped from
        // Stack: key, table.
        lua_pushvalue(scope.L, -2);
        lua_pushnil(scope.L);
        lua_rawset(scope.L, -3);
        *it = next;
        it->removedHere = true;
        return true;
    }

    const char* LuaStateMap_GetKeyStringWithLength(const LuaStateMapIterator* it, size_t* length)
    {
        const char* key = LuaStateMap_GetKeyString(it);
        if (length)
        {
            *length = key ? it->key.length : 0;
        }
        return key;
    }

    size_t LuaStateMap_GetKeyStringLength(const LuaStateMapIterator* it)
    {
        size_t length = 0;
        LuaStateMap_GetKeyStringWithLength(it, &length);
        return length;
    }

    const char* LuaStateMap_GetCachedValueStringWithLength(const LuaStateMapIterator* it,
                                                           size_t* length)
    {
        const char* value = LuaStateMap_GetCachedValueString(it);
        if (length)
        {
            *length = value ? it->value.length : 0;
        }
        return value;
    }

    size_t LuaStateMap_GetCachedValueStringLength(const LuaStateMapIterator* it)
    {
        size_t length = 0;
        LuaStateMap_GetCachedValueStringWithLength(it, &length);
        return length;
    }

} // extern "C"

namespace
{

// Pushes the value under the iterator's key; false (nothing pushed beyond
// the scope's table) when the iterator stands on no entry.
bool RefreshValue(LuaStateMapIterator* it, Scope& scope)
{
    PushIteratorKey(scope.L, *it);
    lua_rawget(scope.L, -2);
    CacheValue(scope.L, *it);
    return true;
}

template <typename Push> void SetAtIterator(LuaStateMapIterator* it, Push push)
{
    if (!OnEntry(it) || !it->map)
    {
        return;
    }
    Scope scope(it->map);
    PushIteratorKey(scope.L, *it);
    push(scope.L);
    lua_rawset(scope.L, -3);
    RefreshValue(it, scope);
}

} // namespace

extern "C"
{

    const char* LuaStateMap_GetValueStringWithLength(LuaStateMapIterator* it, size_t* length)
    {
        if (length)
        {
            *length = 0;
        }
        if (!OnEntry(it) || !it->map)
        {
            return nullptr;
        }
        Scope scope(it->map);
        RefreshValue(it, scope);
        if (it->valueType == LUA_TNUMBER)
        {
            // As Lua converts it; the string lives in the map's state until the
            // next collection, so it is stored back under the key.
            lua_pushvalue(scope.L, -1);
            const char* text = lua_tostring(scope.L, -1);
            PushIteratorKey(scope.L, *it);
            lua_pushstring(scope.L, text);
            lua_rawset(scope.L, -5);
            lua_settop(scope.L, scope.top + 1);
            RefreshValue(it, scope);
        }
        return LuaStateMap_GetCachedValueStringWithLength(it, length);
    }

    const char* LuaStateMap_GetValueString(LuaStateMapIterator* it)
    {
        return LuaStateMap_GetValueStringWithLength(it, nullptr);
    }

    void* LuaStateMap_GetValuePointer(LuaStateMapIterator* it)
    {
        LuaStateMap_GetValueType(it);
        return LuaStateMap_GetCachedValuePointer(it);
    }

    double LuaStateMap_GetValueNumber(LuaStateMapIterator* it)
    {
        if (!OnEntry(it) || !it->map)
        {
            return 0.0;
        }
        Scope scope(it->map);
        RefreshValue(it, scope);
        return lua_tonumber(scope.L, -1);
    }

    ptrdiff_t LuaStateMap_GetValueInteger(LuaStateMapIterator* it)
    {
        return static_cast<ptrdiff_t>(LuaStateMap_GetValueNumber(it));
    }

    int LuaStateMap_GetValueType(LuaStateMapIterator* it)
    {
        if (!OnEntry(it) || !it->map)
        {
            return -1;
        }
        Scope scope(it->map);
        RefreshValue(it, scope);
        return it->valueType == LUA_TUSERDATA ? -1 : it->valueType;
    }

    bool LuaStateMap_ExistsAtIterator(LuaStateMapIterator* it)
    {
        if (!OnEntry(it) || !it->map)
        {
            return false;
        }
        Scope scope(it->map);
        RefreshValue(it, scope);
        return it->valueType != -1;
    }

    void LuaStateMap_SetValueStringWithLengthAtIterator(LuaStateMapIterator* it, const char* value,
                                                        size_t length)
    {
        SetAtIterator(it, [&](lua_State* L)
                      { lua_pushlstring(L, value ? value : "", value ? length : 0); });
    }

    void LuaStateMap_SetValueStringAtIterator(LuaStateMapIterator* it, const char* value)
    {
        LuaStateMap_SetValueStringWithLengthAtIterator(it, value, value ? std::strlen(value) : 0);
    }

    void LuaStateMap_SetValuePointerAtIterator(LuaStateMapIterator* it, void* value)
    {
        SetAtIterator(it, [&](lua_State* L) { lua_pushlightuserdata(L, value); });
    }

    void LuaStateMap_SetValueNumberAtIterator(LuaStateMapIterator* it, double value)
    {
        SetAtIterator(it, [&](lua_State* L) { lua_pushnumber(L, value); });
    }

    void LuaStateMap_SetValueIntegerAtIterator(LuaStateMapIterator* it, ptrdiff_t value)
    {
        SetAtIterator(it, [&](lua_State* L) { lua_pushinteger(L, value); });
    }

    int LuaStateMap_GetKeyType(const LuaStateMapIterator* it)
    {
        return it ? it->keyType : -1;
    }

    int LuaStateMap_GetCachedValueType(const LuaStateMapIterator* it)
    {
        return OnEntry(it) ? it->valueType : -1;
    }

} // extern "C"
