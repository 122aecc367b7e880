#pragma once

#include "Qel_DisplayObjectProxyVTable.hpp"

namespace Qel
{

// Properties of shape objects: paints, stroke widths, blend mode, vertex
// colours and counts, and the path.
class ShapeObjectProxyVTable : public DisplayObjectProxyVTable
{
public:
    static const ShapeObjectProxyVTable& Constant();

    int ValueForKey(lua_State* L, const LuaProxyable& object, const char* key) const override;
    const char* const* Keys(std::uint32_t& count) const override;
    bool SetValueForKey(lua_State* L, LuaProxyable& object, const char* key,
                        int valueIndex) const override;
    const LuaProxyVTable& Parent() const override;

protected:
    ShapeObjectProxyVTable() = default;
    ~ShapeObjectProxyVTable() = default;
};

} // namespace Qel
