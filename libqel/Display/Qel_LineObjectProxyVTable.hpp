#pragma once

#include "Qel_DisplayObjectProxyVTable.hpp"

namespace Qel
{

// Properties of line objects: the stroke paint, colour and width, appending
// points, blend mode and anchorSegments.
class LineObjectProxyVTable : public DisplayObjectProxyVTable
{
public:
    static const LineObjectProxyVTable& Constant();

    int ValueForKey(lua_State* L, const LuaProxyable& object, const char* key) const override;
    const char* const* Keys(std::uint32_t& count) const override;
    bool SetValueForKey(lua_State* L, LuaProxyable& object, const char* key,
                        int valueIndex) const override;
    const LuaProxyVTable& Parent() const override;

protected:
    LineObjectProxyVTable() = default;
    ~LineObjectProxyVTable() = default;
};

} // namespace Qel
