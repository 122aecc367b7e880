#pragma once

struct lua_State;

namespace Qel
{

// The userdata through which Lua reaches an effect: its parameters (a
// shader's data) or, for a multi-pass effect, its nodes by name. The object
// keeps a pointer to its box and cuts it loose when it dies, so a userdata
// that outlives its effect reads nothing and takes no writes.
struct ShaderLuaProxy
{
    enum Kind
    {
        kData = 0,
        kComposite,
    };

    void* fObject;
    Kind fKind;
    // Where the object keeps its box; cleared when Lua collects the box.
    ShaderLuaProxy** fSlot;

    // Pushes the object's userdata: the same one while it lives and Lua
    // holds it, else a new one recorded in `slot`.
    static void Push(lua_State* L, void* object, Kind kind, ShaderLuaProxy*& slot);
    // The object is going away.
    static void Release(ShaderLuaProxy*& slot);
};

} // namespace Qel
