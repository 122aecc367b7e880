#pragma once

struct lua_State;

namespace Qel
{

class LuaProxy;

// What a Lua proxy sees of its engine object.
class LuaProxyable
{
public:
    // Creates the proxy on first use; pushes nothing.
    virtual void PushProxy(lua_State* L) const = 0;
    virtual LuaProxy* GetProxy() const = 0;
    // Forgets the proxy: clears its object link and ours.
    virtual void DetachProxy() = 0;

protected:
    ~LuaProxyable() = default;
};

} // namespace Qel
