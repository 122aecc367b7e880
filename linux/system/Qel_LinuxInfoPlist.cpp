/*
 * Runs a game's build.settings in a short-lived Lua state and copies one nested table into C++
 * values, so nothing refers to Lua once Read returns. Read loads and runs the chunk, then enters
 * ReadValues through a protected call, and each stage reports failure as text. The allocator and
 * the instruction hook share one Budget, which has to outlive the state. An error at any stage
 * empties the keys and the URL schemes, so callers see a whole table or none.
 */
#include "system/Qel_LinuxInfoPlist.hpp"

#include <lua.hpp>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace Qel
{

namespace
{

// 16 MiB, or 16777216 bytes, counted over all blocks the state holds.
const size_t kMemoryLimit = 16u << 20;
// The hook runs once per this many instructions, so the limit is coarse: at 1000000 allowed
// instructions, the 1001st run of the hook stops the script.
const int kHookInterval = 1000;

struct Budget
{
    size_t used = 0;
    int instructions = 0;
};

// Follows Lua's allocator contract: a new size of zero frees the block, and null tells Lua that
// memory has run out.
void* LimitedAlloc(void* ud, void* ptr, size_t oldSize, size_t newSize)
{
    Budget* budget = static_cast<Budget*>(ud);
    if (newSize == 0)
    {
        std::free(ptr);
        budget->used -= oldSize;
        return nullptr;
    }
    // Only growth is checked, since Lua relies on shrinking to succeed. Growing a block from 100
    // to 150 bytes needs 50 more in the budget.
    if (newSize > oldSize && budget->used + (newSize - oldSize) > kMemoryLimit)
    {
        return nullptr;
    }
    void* block = std::realloc(ptr, newSize);
    if (block)
    {
        // The count changes only after success, because a failed realloc leaves the old block in
        // place.
        budget->used = budget->used - oldSize + newSize;
    }
    return block;
}

void CountInstructions(lua_State* L, lua_Debug*)
{
    void* ud = nullptr;
    // The allocator's user pointer is the Budget that Read passed to lua_newstate, so the hook
    // needs no global state.
    lua_getallocf(L, &ud);
    Budget* budget = static_cast<Budget*>(ud);
    budget->instructions += kHookInterval;
    if (budget->instructions > LinuxInfoPlist::kInstructionLimit)
    {
        // Inside the hook, level 0 is the script that was running.
        luaL_where(L, 0);
        lua_pushliteral(L, "it ran too long");
        lua_concat(L, 2);
        lua_error(L);
    }
}

// Runs the chunk on top of the stack; the error text on failure. The limits
// stay on: reading the table afterwards may run the file's code too (a
// metatable's __index).
bool RunSettings(lua_State* L, std::string& error)
{
    lua_sethook(L, &CountInstructions, LUA_MASKCOUNT, kHookInterval);
    if (lua_pcall(L, 0, 0, 0) != 0)
    {
        const char* message = lua_tostring(L, -1);
        error = message ? message : "an error object that is not a string";
        return false;
    }
    return true;
}

} // namespace

// What reading the table found, and where it was when it stopped.
struct LinuxInfoPlist::Reading
{
    LinuxInfoPlist& plist;
    // Held outside the protected call, so it still names the key after an error has jumped out of
    // ReadValues.
    std::string where;
    bool odd = false;
};

void LinuxInfoPlist::Read(const std::string& resourceDirectory, std::vector<std::string>& warnings)
{
    fValues.clear();
    fFound = false;
    fURLSchemes.clear();
    const std::string path = resourceDirectory + "/build.settings";
    Budget budget;
    lua_State* L = lua_newstate(&LimitedAlloc, &budget);
    if (!L)
    {
        warnings.push_back("WARNING: build.settings could not be read: out of memory.");
        return;
    }
    // The base library only, without its file loaders.
    lua_pushcfunction(L, &luaopen_base);
    lua_call(L, 0, 0);
    for (const char* name : {"dofile", "loadfile", "require", "module"})
    {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    lua_settop(L, 0);

    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        lua_close(L);
        return;
    }
    // Set before the source is parsed, so a broken file counts as found although it yields no
    // keys.
    fFound = true;
    const std::string source((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    std::string error;
    // Named without its folder, so messages read "build.settings:LINE: ...".
    if (luaL_loadbuffer(L, source.data(), source.size(), "=build.settings") != 0)
    {
        const char* message = lua_tostring(L, -1);
        // Copied at once, because the message belongs to the Lua state and is gone after
        // lua_close.
        error = message ? message : "it could not be loaded";
    }
    else if (RunSettings(L, error))
    {
        // The values are read under the same protection and limits as the
        // chunk ran: a table's metamethods are the file's code.
        Reading reading{*this, "settings"};
        // lua_cpcall hands the pointer to ReadValues as the only value on its stack.
        if (lua_cpcall(L, &ReadValues, &reading) != 0)
        {
            const char* message = lua_tostring(L, -1);
            error = "reading " + reading.where + ": " +
                    (message ? message : "an error object that is not a string");
        }
        else if (reading.odd)
        {
            error = "settings.iphone.plist has names that are not strings.";
        }
    }
    lua_close(L);
    if (!error.empty())
    {
        // An error halfway through the table leaves the earlier keys stored, so they are dropped
        // here.
        fValues.clear();
        fURLSchemes.clear();
        warnings.push_back("WARNING: build.settings was not used: " + error);
    }
}

int LinuxInfoPlist::ReadValues(lua_State* L)
{
    Reading& reading = *static_cast<Reading*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    lua_getglobal(L, "settings");
    for (const char* field : {"iphone", "plist"})
    {
        if (!lua_istable(L, -1))
        {
            // A missing level is no error: the game simply has no keys.
            return 0;
        }
        // Extended before the lookup, so an error raised by a metatable names the field being
        // fetched, such as "settings.iphone".
        reading.where += std::string(".") + field;
        lua_getfield(L, -1, field);
    }
    if (!lua_istable(L, -1))
    {
        return 0;
    }
    // A fixed index is needed because -1 refers to something else once lua_next pushes keys and
    // values.
    const int plist = lua_gettop(L);
    const std::string table = reading.where;
    lua_pushnil(L);
    while (lua_next(L, plist))
    {
        // lua_type first: lua_tostring would turn a number key into a string
        // in place and confuse lua_next.
        if (lua_type(L, -2) != LUA_TSTRING)
        {
            reading.odd = true;
            // Removes the value and leaves the key, which lua_next needs to find the next entry.
            // One such key makes Read reject the whole table.
            lua_pop(L, 1);
            continue;
        }
        size_t length = 0;
        const char* key = lua_tolstring(L, -2, &length);
        const std::string name(key, length);
        reading.where = table + "." + name;
        Value value;
        bool keep = true;
        // The exact type is tested because lua_isstring would also accept a number.
        switch (lua_type(L, -1))
        {
        case LUA_TSTRING:
        {
            size_t size = 0;
            const char* text = lua_tolstring(L, -1, &size);
            value.kind = Value::kString;
            value.text.assign(text, size);
            break;
        }
        case LUA_TNUMBER:
            value.kind = Value::kNumber;
            value.number = lua_tonumber(L, -1);
            break;
        case LUA_TBOOLEAN:
            value.kind = Value::kBoolean;
            value.flag = lua_toboolean(L, -1) != 0;
            break;
        case LUA_TTABLE:
        {
            if (name == "CFBundleURLTypes")
            {
                // The schemes go to their own list, and the key itself stays in the map as kOther.
                ReadURLSchemes(L, lua_gettop(L), reading.plist.fURLSchemes);
                keep = false;
                break;
            }
            value.kind = Value::kStringArray;
            // Only the array part counts: {"a", "b"} gives two texts, {"a", 5} becomes kOther, and
            // an empty table becomes an empty array.
            const int count = static_cast<int>(lua_objlen(L, -1));
            for (int i = 1; keep && i <= count; ++i)
            {
                lua_rawgeti(L, -1, i);
                if (lua_type(L, -1) == LUA_TSTRING)
                {
                    value.texts.emplace_back(lua_tostring(L, -1));
                }
                else
                {
                    keep = false;
                }
                lua_pop(L, 1);
            }
            break;
        }
        default:
            keep = false;
            break;
        }
        if (!keep)
        {
            // Starts afresh so that strings collected before the odd element do not remain.
            value = Value();
            value.kind = Value::kOther;
        }
        reading.plist.fValues[name] = value;
        lua_pop(L, 1);
    }
    return 0;
}

// Every string of every CFBundleURLSchemes array of the tables in the
// CFBundleURLTypes array; other entries are skipped.
void LinuxInfoPlist::ReadURLSchemes(lua_State* L, int types, std::vector<std::string>& out)
{
    // `types` has to be an absolute index, as the loop pushes values above it. Duplicate schemes
    // are kept.
    const int count = static_cast<int>(lua_objlen(L, types));
    for (int i = 1; i <= count; ++i)
    {
        lua_rawgeti(L, types, i);
        if (lua_istable(L, -1))
        {
            lua_getfield(L, -1, "CFBundleURLSchemes");
            if (lua_istable(L, -1))
            {
                const int schemes = static_cast<int>(lua_objlen(L, -1));
                for (int j = 1; j <= schemes; ++j)
                {
                    lua_rawgeti(L, -1, j);
                    if (lua_type(L, -1) == LUA_TSTRING)
                    {
                        out.emplace_back(lua_tostring(L, -1));
                    }
                    lua_pop(L, 1);
                }
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
}

// The pointer refers into the map and is valid until the next Read clears it.
const LinuxInfoPlist::Value* LinuxInfoPlist::Find(const char* key) const
{
    if (!key)
    {
        return nullptr;
    }
    auto found = fValues.find(key);
    return found == fValues.end() ? nullptr : &found->second;
}

const char* LinuxInfoPlist::FindString(const char* key) const
{
    const Value* value = Find(key);
    // A number is not converted: a key holding 5 gives null here, though Find returns it.
    return value && value->kind == Value::kString ? value->text.c_str() : nullptr;
}

} // namespace Qel
