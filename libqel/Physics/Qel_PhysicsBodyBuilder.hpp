#pragma once

struct lua_State;

namespace Qel
{

// `physics.addBody`: the body of a display object and the fixtures of its
// element tables.
class PhysicsBodyBuilder
{
public:
    static int AddBody(lua_State* L);
};

} // namespace Qel
