#pragma once

#include <lua.hpp>

namespace Qel
{

// The `crypto` Lua library: digests and HMACs of strings, computed by the
// platform's crypto object and returned raw or as lower-case hex.
class LuaLibCrypto
{
public:
    static int Open(lua_State* L);
    static int Digest(lua_State* L);
    static int Hmac(lua_State* L);
};

} // namespace Qel
