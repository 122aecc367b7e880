#pragma once

#include "Qel_DisplayObjectProxyVTable.hpp"

namespace Qel
{

// Properties of particle emitters: the designer values, the reference of
// the particle positions, the state and the start, stop and pause methods;
// everything else is the display-object table's.
class EmitterObjectProxyVTable : public DisplayObjectProxyVTable
{
public:
    static const EmitterObjectProxyVTable& Constant();

    int ValueForKey(lua_State* L, const LuaProxyable& object, const char* key) const override;
    const char* const* Keys(std::uint32_t& count) const override;
    bool SetValueForKey(lua_State* L, LuaProxyable& object, const char* key,
                        int valueIndex) const override;
    const LuaProxyVTable& Parent() const override;

protected:
    EmitterObjectProxyVTable() = default;
    ~EmitterObjectProxyVTable() = default;
};

} // namespace Qel
