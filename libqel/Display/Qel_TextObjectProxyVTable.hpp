/*
 * Gives text objects their own layer of Lua keys over those of shape objects; the class adds no
 * data members, so reads and writes work on the object passed in.
 */
#pragma once

#include "Qel_ShapeObjectProxyVTable.hpp"

namespace Qel
{

// Properties of text objects: text, size, baseline offset and setTextColor.
class TextObjectProxyVTable : public ShapeObjectProxyVTable
{
public:
    static const TextObjectProxyVTable& Constant();

    int ValueForKey(lua_State* L, const LuaProxyable& object, const char* key) const override;
    const char* const* Keys(std::uint32_t& count) const override;
    bool SetValueForKey(lua_State* L, LuaProxyable& object, const char* key,
                        int valueIndex) const override;
    const LuaProxyVTable& Parent() const override;

protected:
    // Protected, so outside code cannot create or delete a table.
    TextObjectProxyVTable() = default;
    ~TextObjectProxyVTable() = default;
};

} // namespace Qel
