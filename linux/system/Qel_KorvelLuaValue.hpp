#pragma once

#include "KorvelValue.h"

struct lua_State;

namespace Qel
{

class MNativeProperties;

// The one converter between Lua values and KorvelValue (include/KorvelValue.h):
// booleans, numbers and strings map to themselves; a table that names a file
// ({filename=, baseDir=}) becomes the file's contents (an image when its type
// is "image", else data); any other table a dictionary keyed by its converted
// keys. Functions, userdata, threads and nil convert to nothing. A table
// already being converted (a cycle), tables nested deeper than kMaxDepth and
// every value past the first kMaxValues (keys and values, counted where they
// appear: a table shared by several others counts each time) are left out,
// with one warning per conversion.
class KorvelLuaValue
{
public:
    static const int kMaxDepth = 64;
    static const int kMaxValues = 10000;

    // The value at the index, or null; the caller releases it.
    static KorvelValue* ToValue(lua_State* L, int index);
    // Null when index is below 1 (it must be absolute), else a dictionary.
    static KorvelValue* ToDictionary(lua_State* L, int index);
    // Sets the dictionary's convertible pairs as fields of the table at
    // tableIndex; nothing when that is not a table.
    static void CopyEntries(lua_State* L, const KorvelValue* dictionary, int tableIndex);
    // Push a new table; always 1.
    static int PushTable(lua_State* L, const KorvelValue* dictionary);
    static int PushArray(lua_State* L, const KorvelValue* array);
    // Pushes the Lua form and returns 1, or pushes nothing and returns 0.
    static int PushValue(lua_State* L, const KorvelValue* value);

    // The key-value operations on a native object's properties. Reads `key`
    // and pushes its converted value: false, with nothing pushed, when the
    // object has no such key, the value is nil or does not convert, or the
    // read raised an error.
    static bool PushValueForKey(lua_State* L, const MNativeProperties& object, const char* key);
    // Converts the value at `index` and stores it under `key`: false when it
    // converts to nothing (or to what Lua cannot hold: data, images), the
    // object does not take the key, or the write raised an error (nothing
    // is stored then). No error reaches the caller.
    static bool SetValueForKey(lua_State* L, MNativeProperties& object, int index, const char* key);
};

} // namespace Qel
