/*
 * Converts between Lua values and KorvelValue trees, and reads or writes native object properties
 * by way of such trees. Both directions recurse through tables under a depth limit; the way out of
 * Lua also detects cycles and caps the number of values. Whatever cannot be converted is left out
 * rather than raising an error, with one warning per conversion when a limit or a cycle is the
 * cause. Property access converts the value to a tree and back, so neither side receives the
 * other's own table, and runs the object's code in a protected call.
 */
#include "system/Qel_KorvelLuaValue.hpp"

#include "KorvelLua.h"
#include "Qel_KorvelValue.hpp"
#include "Qel_LuaLibSystem.hpp"
#include "Qel_PlatformDisplayObject.hpp"
#include "graphics/Qel_LinuxFileBitmap.hpp"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace Qel
{

namespace
{

// One conversion's bookkeeping: the tables on the way down and whether the
// warning was given.
struct Walk
{
    // Only the ancestors of the current table, not every table seen: the same table in two sibling
    // fields is allowed, and only a table inside itself is refused.
    std::vector<const void*> open;
    bool warned = false;
    int depth = 0;
    // Values converted so far: a table shared by many others is converted
    // once per place it appears, so a few levels of sharing would otherwise
    // make an output that doubles with each level.
    std::size_t values = 0;

    void Warn(lua_State* L, const char* what)
    {
        if (!warned)
        {
            warned = true;
            KorvelLuaWarning(L,
                             "%s was left out of the conversion (at most %d levels "
                             "and %d values, no table inside itself)",
                             what, KorvelLuaValue::kMaxDepth, KorvelLuaValue::kMaxValues);
        }
    }
};

// Declared early because ToValue and TableToDictionary call each other.
KorvelValue* ToValue(lua_State* L, int index, Walk& walk);

// Reads the whole file and gives its bytes, or the decoded pixels for an image. Null when the file
// cannot be opened or the image cannot be decoded.
KorvelValue* LoadFile(const char* path, bool isImage)
{
    std::ifstream in(path, std::ios::binary);
    if (!path || !in)
    {
        return nullptr;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    if (!isImage)
    {
        return KorvelValueCreateData(bytes.data(), bytes.size());
    }
    LinuxFileBitmap::Decoded decoded;
    if (!LinuxFileBitmap::Decode(bytes.data(), bytes.size(), false, decoded))
    {
        return nullptr;
    }
    return KorvelValueCreateImage(decoded.fPixels.data(), static_cast<int>(decoded.fWidth),
                                  static_cast<int>(decoded.fHeight));
}

// The index must be absolute, since the loop pushes keys and values on top of the table. ToValue
// makes it so, and ToDictionary refuses anything below 1.
KorvelValue* TableToDictionary(lua_State* L, int index, Walk& walk)
{
    const void* table = lua_topointer(L, index);
    for (const void* open : walk.open)
    {
        if (open == table)
        {
            walk.Warn(L, "a table inside itself");
            return nullptr;
        }
    }
    if (walk.depth >= KorvelLuaValue::kMaxDepth)
    {
        walk.Warn(L, "a table nested too deeply");
        return nullptr;
    }
    // Room for the key and value of lua_next and one more slot. Every refusal up to here returns
    // before the table is recorded in walk, so there is nothing to undo.
    if (!lua_checkstack(L, 3))
    {
        return nullptr;
    }
    walk.open.push_back(table);
    ++walk.depth;
    KorvelValue* dictionary = KorvelValueCreateDictionary();
    // lua_objlen counts only the sequence part, so this is a hint and not the final size.
    KorvelValueReserve(dictionary, lua_objlen(L, index));
    lua_pushnil(L);
    while (lua_next(L, index))
    {
        // The key sits just below the value. Once the key fails to convert, the value is not tried
        // and the pair is dropped.
        KorvelValue* key = ToValue(L, lua_gettop(L) - 1, walk);
        KorvelValue* value = key ? ToValue(L, lua_gettop(L), walk) : nullptr;
        const KorvelValueType keyType = KorvelValueGetType(key);
        if (value && (keyType == kKorvelValueNumber || keyType == kKorvelValueString ||
                      keyType == kKorvelValueBoolean))
        {
            // A table's keys of these kinds are distinct: no look-up needed.
            KorvelValueDictionaryAdopt(dictionary, key, value);
        }
        else
        {
            // Table keys may convert to equal dictionaries: the later pair
            // replaces the earlier.
            if (value)
            {
                KorvelValueDictionarySet(dictionary, key, value);
            }
            KorvelValueRelease(value);
            KorvelValueRelease(key);
        }
        // Drops the value but leaves the key, which lua_next needs to find the following pair.
        lua_pop(L, 1);
    }
    --walk.depth;
    walk.open.pop_back();
    return dictionary;
}

KorvelValue* ToValue(lua_State* L, int index, Walk& walk)
{
    // Nested conversions push onto the stack, so a relative index would drift. With 5 slots in
    // use, -1 becomes 5 + (-1) + 1 = 5. Pseudo-indices such as the registry stay as they are.
    if (index < 0 && index > LUA_REGISTRYINDEX)
    {
        index = lua_gettop(L) + index + 1;
    }
    if (walk.values >= static_cast<std::size_t>(KorvelLuaValue::kMaxValues))
    {
        walk.Warn(L, "what came past the limit of values");
        return nullptr;
    }
    // Keys count as well as values: a nested table with three plain pairs uses 1 + 6 = 7 of the
    // allowance.
    ++walk.values;
    switch (lua_type(L, index))
    {
    case LUA_TBOOLEAN:
        return KorvelValueCreateBoolean(lua_toboolean(L, index));
    case LUA_TNUMBER:
        return KorvelValueCreateNumber(lua_tonumber(L, index));
    // lua_tolstring is called only on real strings. On a number it would change the stack slot
    // into a string, and for a table key that would confuse lua_next.
    case LUA_TSTRING:
    {
        size_t length = 0;
        const char* s = lua_tolstring(L, index, &length);
        return KorvelValueCreateString(s, length);
    }
    case LUA_TTABLE:
    {
        bool isImage = false;
        // A true result leaves the path on the stack. It is popped only after loading, because the
        // characters belong to that Lua string. When the file cannot be loaded the result is null,
        // not a dictionary of the table.
        if (LuaLibSystem::PathForTable(L, index, isImage))
        {
            const char* path = lua_tostring(L, -1);
            KorvelValue* file = path ? LoadFile(path, isImage) : nullptr;
            lua_pop(L, 1);
            return file;
        }
        return TableToDictionary(L, index, walk);
    }
    // Nil, functions, userdata and threads have no counterpart; a table entry holding one
    // disappears without a warning.
    default:
        return nullptr;
    }
}

// Keys a Lua table can hold: strings, booleans and numbers other than NaN.
bool PushKey(lua_State* L, const KorvelValue* key)
{
    switch (KorvelValueGetType(key))
    {
    case kKorvelValueString:
    {
        size_t length = 0;
        const char* s = KorvelValueGetString(key, &length);
        lua_pushlstring(L, s, length);
        return true;
    }
    case kKorvelValueNumber:
        // Lua raises an error when NaN is used to set a table entry, so such a pair has to be
        // skipped.
        if (std::isnan(KorvelValueGetNumber(key)))
        {
            return false;
        }
        lua_pushnumber(L, KorvelValueGetNumber(key));
        return true;
    case kKorvelValueBoolean:
        lua_pushboolean(L, KorvelValueGetBoolean(key));
        return true;
    default:
        return false;
    }
}

int PushValue(lua_State* L, const KorvelValue* value, int depth, bool& warned);

// A table sized for the dictionary: whole-number keys 1..count in the array
// part, the others in the hash part.
void CreateTable(lua_State* L, const KorvelValue* dictionary)
{
    // The cap keeps both casts to int below in range. For the keys 1, 2, 3 and "name" the count is
    // 4 and the sequence 3, so one slot goes to the hash part; for 1 and 10 the 10 exceeds the
    // count of 2 and is hashed.
    const size_t count = std::min<size_t>(KorvelValueGetCount(dictionary), 0x7fffffff);
    size_t sequence = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const KorvelValue* key = KorvelValueDictionaryKeyAt(dictionary, i);
        const double n = KorvelValueGetNumber(key);
        sequence += KorvelValueGetType(key) == kKorvelValueNumber && n >= 1 && n <= double(count) &&
                    n == std::floor(n);
    }
    lua_createtable(L, static_cast<int>(sequence), static_cast<int>(count - sequence));
}

// Adds to whatever the table already holds: equal keys are overwritten and the others stay.
// Anything but a table at the index is left alone.
void CopyEntries(lua_State* L, const KorvelValue* dictionary, int tableIndex, int depth,
                 bool& warned)
{
    if (!lua_istable(L, tableIndex))
    {
        return;
    }
    if (tableIndex < 0 && tableIndex > LUA_REGISTRYINDEX)
    {
        tableIndex = lua_gettop(L) + tableIndex + 1;
    }
    const size_t count = KorvelValueGetCount(dictionary);
    for (size_t i = 0; i < count; ++i)
    {
        if (!PushKey(L, KorvelValueDictionaryKeyAt(dictionary, i)))
        {
            continue;
        }
        if (PushValue(L, KorvelValueDictionaryValueAt(dictionary, i), depth, warned))
        {
            // A raw set bypasses any __newindex of the target, and pops both key and value.
            lua_rawset(L, tableIndex);
        }
        else
        {
            // No value was pushed, so the key alone must go to keep the stack level for the next
            // entry.
            lua_pop(L, 1);
        }
    }
}

// Returns how many values were pushed, 0 or 1. Callers rely on 0 meaning that the stack is
// unchanged.
int PushValue(lua_State* L, const KorvelValue* value, int depth, bool& warned)
{
    const KorvelValueType type = KorvelValueGetType(value);
    // The limits apply to containers only; a plain value just below the deepest allowed table is
    // still pushed.
    if ((type == kKorvelValueArray || type == kKorvelValueDictionary) &&
        (depth >= KorvelLuaValue::kMaxDepth || !lua_checkstack(L, 4)))
    {
        if (!warned)
        {
            warned = true;
            KorvelLuaWarning(L, "a value nested deeper than %d levels was left out",
                             KorvelLuaValue::kMaxDepth);
        }
        return 0;
    }
    switch (type)
    {
    case kKorvelValueString:
    {
        size_t length = 0;
        const char* s = KorvelValueGetString(value, &length);
        lua_pushlstring(L, s, length);
        return 1;
    }
    case kKorvelValueBoolean:
        lua_pushboolean(L, KorvelValueGetBoolean(value));
        return 1;
    case kKorvelValueNumber:
        lua_pushnumber(L, KorvelValueGetNumber(value));
        return 1;
    case kKorvelValueArray:
    {
        const size_t count = KorvelValueGetCount(value);
        lua_createtable(L, 0, 0);
        const int table = lua_gettop(L);
        for (size_t i = 0; i < count; ++i)
        {
            // An element that converts to nothing leaves a hole.
            if (PushValue(L, KorvelValueArrayGet(value, i), depth + 1, warned))
            {
                // Positions are kept, shifted from 0-based to 1-based: if the second of three
                // elements converts to nothing, slots 1 and 3 are filled.
                lua_rawseti(L, table, static_cast<int>(i + 1));
            }
        }
        return 1;
    }
    case kKorvelValueDictionary:
        CreateTable(L, value);
        CopyEntries(L, value, -1, depth + 1, warned);
        return 1;
    default:
        return 0;
    }
}

} // namespace

KorvelValue* KorvelLuaValue::ToValue(lua_State* L, int index)
{
    Walk walk;
    return Qel::ToValue(L, index, walk);
}

// An index below 1 gives null, while a valid index that holds no table gives an empty dictionary.
// The caller owns the result.
KorvelValue* KorvelLuaValue::ToDictionary(lua_State* L, int index)
{
    if (index < 1)
    {
        return nullptr;
    }
    if (!lua_istable(L, index))
    {
        return KorvelValueCreateDictionary();
    }
    Walk walk;
    // Goes past the path check in ToValue, so the outermost table is converted by its entries even
    // if it would name a file; nested ones are still loaded.
    return TableToDictionary(L, index, walk);
}

void KorvelLuaValue::CopyEntries(lua_State* L, const KorvelValue* dictionary, int tableIndex)
{
    bool warned = false;
    // Starts at depth 1 because the dictionary itself is level 0, matching what PushValue does for
    // a nested one.
    Qel::CopyEntries(L, dictionary, tableIndex, 1, warned);
}

int KorvelLuaValue::PushTable(lua_State* L, const KorvelValue* dictionary)
{
    CreateTable(L, dictionary);
    CopyEntries(L, dictionary, -1);
    return 1;
}

int KorvelLuaValue::PushArray(lua_State* L, const KorvelValue* array)
{
    // Anything that is not an array, a dictionary included, becomes an empty table.
    if (KorvelValueGetType(array) != kKorvelValueArray)
    {
        lua_createtable(L, 0, 0);
        return 1;
    }
    bool warned = false;
    return Qel::PushValue(L, array, 0, warned);
}

int KorvelLuaValue::PushValue(lua_State* L, const KorvelValue* value)
{
    bool warned = false;
    return Qel::PushValue(L, value, 0, warned);
}

namespace
{

// The property calls run protected: what they raise is caught.
struct PropertyCall
{
    // The struct lives on the C stack of the caller and travels as light userdata, so it is valid
    // only during the protected call.
    MNativeProperties* object;
    const char* key;
    bool handled;
};

int ReadProperty(lua_State* L)
{
    auto* call = static_cast<PropertyCall*>(lua_touserdata(L, 1));
    // Clears the argument so that the object sees an empty stack. If it pushes several values,
    // only the topmost is returned.
    lua_settop(L, 0);
    const int pushed = call->object->ValueForKey(L, call->key);
    call->handled = pushed > 0;
    return pushed > 0 ? 1 : 0;
}

int WriteProperty(lua_State* L)
{
    auto* call = static_cast<PropertyCall*>(lua_touserdata(L, 1));
    // The new value is at index 2, after the light userdata.
    call->handled = call->object->SetValueForKey(L, call->key, 2);
    return 0;
}

} // namespace

// True with exactly one value pushed; false with the stack as it was. An error raised by the
// object, an unhandled key, nil and a value that cannot be converted all give false, and the error
// message is dropped.
bool KorvelLuaValue::PushValueForKey(lua_State* L, const MNativeProperties& object, const char* key)
{
    if (!L || !key)
    {
        return false;
    }
    const int top = lua_gettop(L);
    PropertyCall call = {const_cast<MNativeProperties*>(&object), key, false};
    lua_pushcfunction(L, &ReadProperty);
    lua_pushlightuserdata(L, &call);
    if (lua_pcall(L, 1, 1, 0) != 0 || !call.handled || lua_isnil(L, -1))
    {
        lua_settop(L, top);
        return false;
    }
    KorvelValue* value = ToValue(L, -1);
    // The original is removed before the converted copy is pushed, so only the copy remains above
    // the caller's stack.
    lua_settop(L, top);
    const int pushed = value ? PushValue(L, value) : 0;
    KorvelValueRelease(value);
    return pushed == 1;
}

bool KorvelLuaValue::SetValueForKey(lua_State* L, MNativeProperties& object, int index,
                                    const char* key)
{
    if (!L || !key)
    {
        return false;
    }
    const int top = lua_gettop(L);
    // Converted before anything is pushed, so a relative index still means the caller's slot. Nil
    // converts to null, so a property cannot be set to nil this way and the object is not called.
    KorvelValue* value = ToValue(L, index);
    if (!value)
    {
        return false;
    }
    PropertyCall call = {&object, key, false};
    lua_pushcfunction(L, &WriteProperty);
    lua_pushlightuserdata(L, &call);
    // Pushed third, after the function and the userdata, which makes it argument 2 of
    // WriteProperty.
    const bool converted = PushValue(L, value) == 1;
    KorvelValueRelease(value);
    if (!converted)
    {
        lua_settop(L, top);
        return false;
    }
    // handled is looked at only when the call raised no error.
    const bool ok = lua_pcall(L, 2, 0, 0) == 0 && call.handled;
    lua_settop(L, top);
    return ok;
}

} // namespace Qel

KORVEL_EXPORT KorvelValue* KorvelLuaCreateDictionary(lua_State* L, int index)
{
    return L ? Qel::KorvelLuaValue::ToDictionary(L, index) : nullptr;
}

// Returns 0 and pushes nothing for a null state or value, so callers can return the result as
// their own count of Lua results.
KORVEL_EXPORT int KorvelLuaPushValue(lua_State* L, const KorvelValue* value)
{
    return L && value ? Qel::KorvelLuaValue::PushValue(L, value) : 0;
}
