#pragma once

struct lua_State;

namespace Qel
{

// physics.rayCast, physics.queryRegion and physics.reflectRay: questions
// about the world's geometry that change nothing, answered in content units.
class PhysicsQueries
{
public:
    static int RayCast(lua_State* L);
    static int QueryRegion(lua_State* L);
    static int ReflectRay(lua_State* L);
};

} // namespace Qel
