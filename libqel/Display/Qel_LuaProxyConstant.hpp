#pragma once

struct lua_State;

namespace Qel
{

class LuaProxyVTable;

// A read-only userdata answering reads through one property table, without
// a display object behind it (a library's metatable uses one as __index).
class LuaProxyConstant
{
public:
    static void Initialize(lua_State* L);

    explicit LuaProxyConstant(const LuaProxyVTable& delegate) : fDelegate(&delegate) {}

    // Pushes a new userdata that owns this constant (deleted by its __gc).
    void Push(lua_State* L);

private:
    static int Index(lua_State* L);
    static int Finalize(lua_State* L);

    const LuaProxyVTable* fDelegate;
};

} // namespace Qel
