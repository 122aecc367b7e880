/*
 * Supplies the default behaviour of property tables and the helpers shared by their kinds. Tables
 * form a chain through Parent() that ends at a table returning itself, and both IsKindOf and
 * PushKeyLevels walk it that way. The dump helpers read listed keys one at a time and join their
 * JSON text, while the number helpers turn Lua values into finite floats or warn and refuse.
 */
#include "Qel_LuaProxyVTable.hpp"

#include "KorvelLua.h"
#include "Qel_LuaNumber.hpp"

#include <lua.hpp>

#include <cstring>
#include <vector>

namespace Qel
{

namespace
{
// The longest text of one property in a dump.
constexpr int kPropertyBufferSize = 10240;
} // namespace

bool LuaProxyVTable::SetValueForKey(lua_State*, LuaProxyable&, const char*, int) const
{
    return false;
}

bool LuaProxyVTable::SetPosition(lua_State*, LuaProxyable&, bool, double) const
{
    return false;
}

// Returning itself marks the root; a table that has a parent must override this, or chain walks
// stop at it.
const LuaProxyVTable& LuaProxyVTable::Parent() const
{
    return *this;
}

bool LuaProxyVTable::IsKindOf(const LuaProxyVTable& kind) const
{
    // The root table is its own parent.
    for (const LuaProxyVTable* t = this;; t = &t->Parent())
    {
        if (t == &kind)
        {
            return true;
        }
        if (&t->Parent() == t)
        {
            return false;
        }
    }
}

const char* const* LuaProxyVTable::Keys(std::uint32_t& count) const
{
    count = 0;
    return nullptr;
}

void LuaProxyVTable::PushKeyLevels(lua_State* L, const LuaProxyVTable& table)
{
    // The chain, root first; bounded in case a table were its own ancestor
    // by another way than the root's self-parent.
    std::vector<const LuaProxyVTable*> chain;
    for (const LuaProxyVTable* t = &table; chain.size() < 32; t = &t->Parent())
    {
        // Inserting at the front turns the child-to-root walk into root-first order.
        chain.insert(chain.begin(), t);
        if (&t->Parent() == t)
        {
            break;
        }
    }
    lua_createtable(L, static_cast<int>(chain.size()), 0);
    int level = 0;
    for (const LuaProxyVTable* t : chain)
    {
        std::uint32_t count = 0;
        const char* const* keys = t->Keys(count);
        if (!keys || count == 0)
        {
            // A table without keys takes no level, so the array has no holes: if the root lists
            // none, its child's keys land at index 1.
            continue;
        }
        lua_createtable(L, static_cast<int>(count), 0);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            const char* mark = std::strchr(keys[i], '#');
            // The text is cut at the mark, so "x#" is pushed as "x".
            lua_pushlstring(L, keys[i], mark ? size_t(mark - keys[i]) : std::strlen(keys[i]));
            lua_rawseti(L, -2, static_cast<int>(i) + 1);
        }
        lua_rawseti(L, -2, ++level);
    }
}

void LuaProxyVTable::DumpObjectProperties(const LuaProxyVTable& table, lua_State* L,
                                          const LuaProxyable& object, const char* const keys[],
                                          std::uint32_t count, std::string& out)
{
    // On the stack: a dump reads every property of the object, and each read
    // of `_properties` dumps once a kind (a zeroed heap block each was most
    // of the cost).
    char buffer[kPropertyBufferSize];
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const char* key = keys[i];
        if (std::strchr(key, '#'))
        {
            continue;
        }
        const int top = lua_gettop(L);
        const int n = table.ValueForKey(L, object, key);
        if (n > 0)
        {
            // Emptied for each key, so a rendering that writes nothing cannot repeat the previous
            // key's text.
            buffer[0] = '\0';
            KorvelLuaPropertyToJSON(L, -1, key, buffer, kPropertyBufferSize, 0);
            // The separator also depends on what out held on entry, so several tables can be
            // dumped in turn into one string.
            if (!out.empty() && buffer[0] != '\0')
            {
                out += ", ";
            }
            out += buffer;
        }
        // Drops whatever the read pushed, however many values, so the stack does not grow with the
        // number of keys.
        lua_settop(L, top);
    }
}

int LuaProxyVTable::PushUserdataProperties(lua_State* L, void* object, UserdataReader read,
                                           const char* const keys[], std::uint32_t count)
{
    char buffer[kPropertyBufferSize];
    std::string out;
    int written = 0;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const char* key = keys[i];
        if (!key[0] || std::strchr(key, '#'))
        {
            continue;
        }
        const int top = lua_gettop(L);
        if (read(L, object, key) > 0)
        {
            buffer[0] = '\0';
            KorvelLuaPropertyToJSON(L, -1, key, buffer, kPropertyBufferSize, 0);
            if (!out.empty() && buffer[0] != '\0')
            {
                out += ", ";
            }
            out += buffer;
            // Counts answered keys, not text: a key that renders to nothing still makes the result
            // a string, possibly an empty one.
            ++written;
        }
        lua_settop(L, top);
    }
    if (written == 0)
    {
        return 0;
    }
    lua_pushlstring(L, out.data(), out.size());
    return 1;
}

bool LuaProxyVTable::ToPropertyNumber(lua_State* L, int index, const char* key, float& value)
{
    // lua_tonumber reads a value that is no number as 0, which is finite, so such a value is
    // accepted as 0 without a warning.
    if (LuaNumber::ToFiniteFloat(lua_tonumber(L, index), value))
    {
        return true;
    }
    KorvelLuaWarning(L, "%s must be a finite number; it is left as it was", key);
    return false;
}

bool LuaProxyVTable::ToMethodNumbers(lua_State* L, const char* method, int first, int count,
                                     float out[])
{
    bool finite = true;
    for (int k = 0; k < count; ++k)
    {
        // The conversion stands left of && so that it runs for every argument even after one has
        // failed. With NaN first and a missing second argument, the argument error is still raised
        // instead of the warning.
        finite = LuaNumber::ToFiniteFloat(luaL_checknumber(L, first + k), out[k]) && finite;
    }
    if (!finite)
    {
        KorvelLuaWarning(L, "%s requires finite numbers; the call is ignored", method);
    }
    return finite;
}

} // namespace Qel
