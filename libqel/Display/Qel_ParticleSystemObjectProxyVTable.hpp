#pragma once

#include "Qel_DisplayObjectProxyVTable.hpp"

namespace Qel
{

// Properties of physics particle systems: the particle system's settings,
// its counts and its methods. Once physics.stop() has taken the system
// away, every key of this table reads nil and writes change nothing.
class ParticleSystemObjectProxyVTable : public DisplayObjectProxyVTable
{
public:
    static const ParticleSystemObjectProxyVTable& Constant();

    int ValueForKey(lua_State* L, const LuaProxyable& object, const char* key) const override;
    const char* const* Keys(std::uint32_t& count) const override;
    bool SetValueForKey(lua_State* L, LuaProxyable& object, const char* key,
                        int valueIndex) const override;
    const LuaProxyVTable& Parent() const override;

protected:
    ParticleSystemObjectProxyVTable() = default;
    ~ParticleSystemObjectProxyVTable() = default;
};

} // namespace Qel
