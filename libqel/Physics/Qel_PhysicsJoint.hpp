#pragma once

#include "Qel_UserdataWrapper.hpp"

class b2Joint;
class b2World;

namespace Qel
{

class WeakLuaStateRef;

// The Lua face of a joint ("physics.joint"): a wrapper that the joint's user
// data points back to. The library keeps springs as stiffness and damping;
// the frequency and damping ratio scripts set are kept here.
class PhysicsJoint : public UserdataWrapper
{
public:
    PhysicsJoint(const WeakLuaStateRef& handle, b2Joint* joint);

    b2Joint* GetJoint() const { return static_cast<b2Joint*>(GetObject()); }

    static int NewJoint(lua_State* L);
    static void InitializeMetatable(lua_State* L);
    // Springs are kept as frequency and damping ratio and turned into the
    // library's stiffness before every step, so they follow mass changes.
    static void UpdateSprings(b2World& world);

    float fFrequency;
    float fDampingRatio;
};

} // namespace Qel
