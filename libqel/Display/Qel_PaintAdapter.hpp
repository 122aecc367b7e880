#pragma once

struct lua_State;

namespace Qel
{

class Paint;

// The Lua keys of every paint ("r", "g", "b", "a", "effect", "blendMode",
// "blendEquation"). A null paint (the proxy outlived it) reads nothing and
// takes no writes.
class PaintAdapter
{
public:
    static const PaintAdapter& Constant();

    // Number of values pushed.
    virtual int ValueForKey(Paint* paint, lua_State* L, const char* key) const;
    // Whether the key was handled.
    virtual bool SetValueForKey(Paint* paint, lua_State* L, const char* key, int valueIndex) const;
    // The adapter's own keys, in order ("_properties" lists these).
    virtual const char* const* GetKeys(unsigned& count) const;

protected:
    PaintAdapter() = default;
    ~PaintAdapter() = default;
};

} // namespace Qel
