/*
 * Copies a Lua table into a tree of heap nodes that no longer needs the Lua state. Read walks one
 * table and calls itself for nested ones, handing each finished node to Set, which makes the map
 * its owner. Deleting the root map therefore frees the whole tree, and Clone builds a separate
 * one.
 */
#include "Qel_ValueNode.hpp"

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace Qel
{

ValueNodeMap::ValueNodeMap(lua_State* L, int index) : ValueNode(kMap)
{
    // Read pushes onto the stack, which would shift a relative index: with 5 values, -1 becomes 5.
    // Pseudo-indices do not move and stay as they are.
    if (index < 0 && index > LUA_REGISTRYINDEX)
    {
        index = lua_gettop(L) + index + 1;
    }
    std::vector<const void*> path;
    Read(L, index, path);
}

ValueNodeMap::~ValueNodeMap()
{
    for (auto& entry : fMap)
    {
        delete entry.second;
    }
}

ValueNode* ValueNodeMap::Clone() const
{
    ValueNodeMap* copy = new ValueNodeMap();
    for (const auto& entry : fMap)
    {
        copy->fMap[entry.first] = entry.second ? entry.second->Clone() : nullptr;
    }
    return copy;
}

ValueNode* ValueNodeMap::GetValue(const std::string& key)
{
    return fMap[key];
}

std::vector<std::string> ValueNodeMap::GetKeys() const
{
    std::vector<std::string> keys;
    keys.reserve(fMap.size());
    for (const auto& entry : fMap)
    {
        keys.push_back(entry.first);
    }
    return keys;
}

void ValueNodeMap::Set(const std::string& key, ValueNode* node)
{
    ValueNode*& slot = fMap[key];
    // Setting the node already held must not delete it.
    if (slot != node)
    {
        delete slot;
        slot = node;
    }
}

std::string ValueNodeMap::KeyForNumber(double value)
{
    // The shortest text that reads back as the same number: 1 stays "1",
    // 1234567 and 1234568 stay apart.
    char text[32];
    for (int digits = 6; digits <= 17; ++digits)
    {
        // For 1234567, 6 digits give 1.23457e+06, which reads back as 1234570, so the loop goes on
        // to 7. 17 digits are enough for any finite double.
        std::snprintf(text, sizeof(text), "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value)
        {
            break;
        }
    }
    return text;
}

// index must not be relative to the top. path holds the tables now being copied, outermost first.
void ValueNodeMap::Read(lua_State* L, int index, std::vector<const void*>& path)
{
    path.push_back(lua_topointer(L, index));
    lua_pushnil(L);
    while (lua_next(L, index))
    {
        std::string key;
        bool usable = true;
        if (lua_type(L, -2) == LUA_TSTRING)
        {
            key = lua_tostring(L, -2);
        }
        else if (lua_type(L, -2) == LUA_TNUMBER)
        {
            // The key is not passed to lua_tostring, which would turn it into a string in place
            // and confuse lua_next.
            key = KeyForNumber(lua_tonumber(L, -2));
        }
        else
        {
            usable = false;
        }
        ValueNode* node = nullptr;
        if (usable)
        {
            switch (lua_type(L, -1))
            {
            case LUA_TBOOLEAN:
                node = new ValueNodeBoolean(lua_toboolean(L, -1) != 0);
                break;
            case LUA_TLIGHTUSERDATA:
                node = new ValueNodeLightUserdata(lua_touserdata(L, -1));
                break;
            case LUA_TNUMBER:
                node = new ValueNodeNumber(lua_tonumber(L, -1));
                break;
            case LUA_TSTRING:
                node = new ValueNodeString(lua_tostring(L, -1));
                break;
            case LUA_TTABLE:
                // Only enclosing tables are skipped; one that is reached twice side by side is
                // copied twice.
                if (std::find(path.begin(), path.end(), lua_topointer(L, -1)) == path.end())
                {
                    ValueNodeMap* map = new ValueNodeMap();
                    map->Read(L, lua_gettop(L), path);
                    node = map;
                }
                break;
            default:
                break;
            }
        }
        if (node)
        {
            Set(key, node);
        }
        // Drops the value but keeps the key, from which lua_next continues.
        lua_pop(L, 1);
    }
    path.pop_back();
}

} // namespace Qel
