#pragma once

#include "Qel_ShapeObjectProxyVTable.hpp"

namespace Qel
{

// Properties of sprites: playback methods, the current sequence and frame,
// and the time scale; everything else is the shape table's.
class SpriteObjectProxyVTable : public ShapeObjectProxyVTable
{
public:
    static const SpriteObjectProxyVTable& Constant();

    int ValueForKey(lua_State* L, const LuaProxyable& object, const char* key) const override;
    const char* const* Keys(std::uint32_t& count) const override;
    bool SetValueForKey(lua_State* L, LuaProxyable& object, const char* key,
                        int valueIndex) const override;
    const LuaProxyVTable& Parent() const override;

protected:
    SpriteObjectProxyVTable() = default;
    ~SpriteObjectProxyVTable() = default;
};

} // namespace Qel
