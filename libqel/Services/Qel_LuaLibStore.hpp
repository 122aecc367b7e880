#pragma once

struct lua_State;

namespace Qel
{

// The `store` library: in-app purchases through the platform's store
// provider and its active store.
class LuaLibStore
{
public:
    static int Open(lua_State* L);
};

} // namespace Qel
