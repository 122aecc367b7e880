/*
 * Lets scripts create and control joints through userdata: NewJoint checks the arguments, makes a
 * library joint and ties it to a PhysicsJoint wrapper, and the metatable routes reads and writes
 * on that userdata to JointIndex and JointNewIndex. Wrapper and joint point at each other and
 * either may go first, so the link is cut when one of them is removed or collected, and the Lua
 * functions test for null. Scripts see lengths in pixels and angles in degrees, while the library
 * holds metres and radians. Spring frequency and damping ratio live in the wrapper; ApplySpring
 * turns them into stiffness and damping.
 */
#include "Qel_PhysicsJoint.hpp"

#include "Display/Qel_DisplayObject.hpp"
#include "Display/Qel_DisplayObjectProxyVTable.hpp"
#include "KorvelLua.h"
#include "Qel_DisplayObjectExtensions.hpp"
#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_PhysicsWorld.hpp"
#include "Qel_Runtime.hpp"

#include <box2d/box2d.h>
#include <lua.hpp>

#include <cfloat>
#include <cmath>
#include <cstring>

namespace Qel
{

namespace
{
namespace PhysicsJointLocal
{

const char kJointMetatable[] = "physics.joint";

Runtime& GetRuntime(lua_State* L)
{
    return *LuaContext::GetRuntime(L);
}

// Pixels per metre. Lengths are multiplied by it on their way to Lua and divided by it on their
// way in: at 30, 3 m reads as 90.
float Scale(lua_State* L)
{
    return GetRuntime(L).GetPhysicsWorld().GetPixelsPerMeter();
}

// The library keeps impulses and needs 1 / step to give forces; the frame rate stands for that
// here. At 60 an impulse of 2 reads as a force of 120.
float InverseTimeStep(lua_State* L)
{
    return static_cast<float>(GetRuntime(L).GetFPS());
}

// Missing arguments and values that convert to no number read as 0, and so does a number
// ToFiniteFloat turns down, so callers that must refuse such input check it themselves first.
float Num(lua_State* L, int i)
{
    float value = 0.f;
    return LuaNumber::ToFiniteFloat(lua_tonumber(L, i), value) ? value : 0.f;
}

// The joint object at index; any other value (another kind of userdata
// included) raises the userdata type check's argument error.
PhysicsJoint* ToWrapper(lua_State* L, int index)
{
    return static_cast<PhysicsJoint*>(Lua::CheckUserdata(L, index, kJointMetatable));
}

// Null once the joint is gone, through removeSelf or along with one of its bodies, so each caller
// tests the result; a Lua method then returns nothing, not zeros.
b2Joint* ToJoint(lua_State* L, int index)
{
    PhysicsJoint* wrapper = ToWrapper(L, index);
    return wrapper ? wrapper->GetJoint() : nullptr;
}

b2Body* BodyArg(lua_State* L, int index)
{
    DisplayObject* object =
        lua_istable(L, index) ? DisplayObjectProxyVTable::GetObject(L, index) : nullptr;
    DisplayObjectExtensions* ext = object ? object->GetExtensions() : nullptr;
    return ext ? ext->GetBody() : nullptr;
}

// Takes the two arguments at i and i + 1 as pixels: 60 and 90 at scale 30 become (2, 3) m.
b2Vec2 PointArg(lua_State* L, int i, float scale)
{
    return b2Vec2(Num(L, i) / scale, Num(L, i + 1) / scale);
}

int PushVec(lua_State* L, const b2Vec2& v, float scale)
{
    lua_pushnumber(L, v.x * scale);
    lua_pushnumber(L, v.y * scale);
    return 2;
}

// Applies the wrapper's frequency and damping ratio as the library's
// stiffness and damping.
void ApplySpring(PhysicsJoint& wrapper)
{
    b2Joint* joint = wrapper.GetJoint();
    float stiffness = 0.f, damping = 0.f;
    // A weld resists turning, so its stiffness comes from the bodies' inertia; the others pull
    // along a line and use mass. For a 2 kg body held to a static one, 1 Hz and a ratio of 0.5
    // give a stiffness of 2 * (2 * pi)^2, about 79, and a damping of 2 * 2 * 0.5 * 2 * pi, about
    // 12.6. Frequency 0 gives 0 for both.
    if (joint->GetType() == e_weldJoint)
    {
        b2AngularStiffness(stiffness, damping, wrapper.fFrequency, wrapper.fDampingRatio,
                           joint->GetBodyA(), joint->GetBodyB());
    }
    else
    {
        b2LinearStiffness(stiffness, damping, wrapper.fFrequency, wrapper.fDampingRatio,
                          joint->GetBodyA(), joint->GetBodyB());
    }
    switch (joint->GetType())
    {
    case e_distanceJoint:
    {
        b2DistanceJoint* d = static_cast<b2DistanceJoint*>(joint);
        d->SetStiffness(stiffness);
        d->SetDamping(damping);
        // A spring needs room to stretch; without one the joint is a rod.
        if (wrapper.fFrequency > 0.f)
        {
            d->SetMinLength(0.f);
            d->SetMaxLength(FLT_MAX);
        }
        else
        {
            d->SetMinLength(d->GetLength());
            d->SetMaxLength(d->GetLength());
        }
        break;
    }
    case e_weldJoint:
        static_cast<b2WeldJoint*>(joint)->SetStiffness(stiffness);
        static_cast<b2WeldJoint*>(joint)->SetDamping(damping);
        break;
    case e_mouseJoint:
        static_cast<b2MouseJoint*>(joint)->SetStiffness(stiffness);
        static_cast<b2MouseJoint*>(joint)->SetDamping(damping);
        break;
    case e_wheelJoint:
        static_cast<b2WheelJoint*>(joint)->SetStiffness(stiffness);
        static_cast<b2WheelJoint*>(joint)->SetDamping(damping);
        break;
    default:
        break;
    }
}

// ------------------------------------------------------------ methods

int GetAnchorA(lua_State* L)
{
    b2Joint* j = ToJoint(L, 1);
    return j ? PushVec(L, j->GetAnchorA(), Scale(L)) : 0;
}

int GetAnchorB(lua_State* L)
{
    b2Joint* j = ToJoint(L, 1);
    return j ? PushVec(L, j->GetAnchorB(), Scale(L)) : 0;
}

// Forces are newtons on both sides, hence the scale of 1.
int GetReactionForce(lua_State* L)
{
    b2Joint* j = ToJoint(L, 1);
    return j ? PushVec(L, j->GetReactionForce(InverseTimeStep(L)), 1.f) : 0;
}

// True only when a and b were set. The default b2Vec2 constructor leaves its fields unset, so
// callers must test the result before they read either.
bool LocalAnchors(b2Joint* j, b2Vec2& a, b2Vec2& b)
{
    switch (j->GetType())
    {
    case e_revoluteJoint:
        a = static_cast<b2RevoluteJoint*>(j)->GetLocalAnchorA();
        b = static_cast<b2RevoluteJoint*>(j)->GetLocalAnchorB();
        return true;
    case e_prismaticJoint:
        a = static_cast<b2PrismaticJoint*>(j)->GetLocalAnchorA();
        b = static_cast<b2PrismaticJoint*>(j)->GetLocalAnchorB();
        return true;
    case e_distanceJoint:
        a = static_cast<b2DistanceJoint*>(j)->GetLocalAnchorA();
        b = static_cast<b2DistanceJoint*>(j)->GetLocalAnchorB();
        return true;
    case e_wheelJoint:
        a = static_cast<b2WheelJoint*>(j)->GetLocalAnchorA();
        b = static_cast<b2WheelJoint*>(j)->GetLocalAnchorB();
        return true;
    case e_weldJoint:
        a = static_cast<b2WeldJoint*>(j)->GetLocalAnchorA();
        b = static_cast<b2WeldJoint*>(j)->GetLocalAnchorB();
        return true;
    case e_frictionJoint:
        a = static_cast<b2FrictionJoint*>(j)->GetLocalAnchorA();
        b = static_cast<b2FrictionJoint*>(j)->GetLocalAnchorB();
        return true;
    default:
        return false;
    }
}

int GetLocalAnchorA(lua_State* L)
{
    b2Joint* j = ToJoint(L, 1);
    b2Vec2 a, b;
    return j && LocalAnchors(j, a, b) ? PushVec(L, a, Scale(L)) : 0;
}

int GetLocalAnchorB(lua_State* L)
{
    b2Joint* j = ToJoint(L, 1);
    b2Vec2 a, b;
    return j && LocalAnchors(j, a, b) ? PushVec(L, b, Scale(L)) : 0;
}

// Cuts both links at once: the wrapper forgets the joint, so a second call does nothing, and the
// joint is marked with the sentinel instead of a wrapper address.
int RemoveSelf(lua_State* L)
{
    PhysicsJoint* wrapper = ToWrapper(L, 1);
    if (b2Joint* j = wrapper ? wrapper->GetJoint() : nullptr)
    {
        // Destroyed by the next step, so this is safe inside a contact.
        wrapper->SetObject(nullptr);
        // Not 0, which is what a collected wrapper leaves behind while its joint lives on. The
        // sentinel tells a joint awaiting removal from that one.
        j->GetUserData().pointer =
            reinterpret_cast<uintptr_t>(UserdataWrapper::FinalizedSentinel());
    }
    return 0;
}

int SetRotationLimits(lua_State* L)
{
    b2Joint* j = ToJoint(L, 1);
    if (j && PhysicsWorld::CheckFinite(L, "joint:setRotationLimits()",
                                       {lua_tonumber(L, 2), lua_tonumber(L, 3)}))
    {
        float lower = PhysicsWorld::ToRadians(Num(L, 2));
        float upper = PhysicsWorld::ToRadians(Num(L, 3));
        // The library stops the process on limits in reverse order.
        if (lower > upper)
        {
            std::swap(lower, upper);
        }
        static_cast<b2RevoluteJoint*>(j)->SetLimits(lower, upper);
    }
    return 0;
}

int GetRotationLimits(lua_State* L)
{
    b2Joint* j = ToJoint(L, 1);
    if (!j)
    {
        return 0;
    }
    b2RevoluteJoint* r = static_cast<b2RevoluteJoint*>(j);
    lua_pushnumber(L, PhysicsWorld::ToDegrees(r->GetLowerLimit()));
    lua_pushnumber(L, PhysicsWorld::ToDegrees(r->GetUpperLimit()));
    return 2;
}

int SetLimits(lua_State* L)
{
    b2Joint* j = ToJoint(L, 1);
    if (j &&
        PhysicsWorld::CheckFinite(L, "joint:setLimits()", {lua_tonumber(L, 2), lua_tonumber(L, 3)}))
    {
        const float scale = Scale(L);
        const float a = Num(L, 2) / scale, b = Num(L, 3) / scale;
        // Put in order as in setRotationLimits: at 30 pixels per metre, 60 and -30 become the
        // limits -1 and 2.
        static_cast<b2PrismaticJoint*>(j)->SetLimits(std::min(a, b), std::max(a, b));
    }
    return 0;
}

int GetLimits(lua_State* L)
{
    b2Joint* j = ToJoint(L, 1);
    if (!j)
    {
        return 0;
    }
    b2PrismaticJoint* p = static_cast<b2PrismaticJoint*>(j);
    lua_pushnumber(L, p->GetLowerLimit() * Scale(L));
    lua_pushnumber(L, p->GetUpperLimit() * Scale(L));
    return 2;
}

int GetLocalAxisA(lua_State* L)
{
    b2Joint* j = ToJoint(L, 1);
    if (!j)
    {
        return 0;
    }
    // Wheel and prismatic joints are separate classes with a getter of the same name, so the type
    // picks the cast. The axis is a direction and goes out unscaled.
    const b2Vec2 axis = j->GetType() == e_wheelJoint
                            ? static_cast<b2WheelJoint*>(j)->GetLocalAxisA()
                            : static_cast<b2PrismaticJoint*>(j)->GetLocalAxisA();
    return PushVec(L, axis, 1.f);
}

int GetGroundAnchorA(lua_State* L)
{
    b2Joint* j = ToJoint(L, 1);
    return j ? PushVec(L, static_cast<b2PulleyJoint*>(j)->GetGroundAnchorA(), Scale(L)) : 0;
}

int GetGroundAnchorB(lua_State* L)
{
    b2Joint* j = ToJoint(L, 1);
    return j ? PushVec(L, static_cast<b2PulleyJoint*>(j)->GetGroundAnchorB(), Scale(L)) : 0;
}

int SetTarget(lua_State* L)
{
    b2Joint* j = ToJoint(L, 1);
    if (j &&
        PhysicsWorld::CheckFinite(L, "joint:setTarget()", {lua_tonumber(L, 2), lua_tonumber(L, 3)}))
    {
        static_cast<b2MouseJoint*>(j)->SetTarget(PointArg(L, 2, Scale(L)));
    }
    return 0;
}

int GetTarget(lua_State* L)
{
    b2Joint* j = ToJoint(L, 1);
    return j ? PushVec(L, static_cast<b2MouseJoint*>(j)->GetTarget(), Scale(L)) : 0;
}

bool Is(const b2Joint* j, std::initializer_list<b2JointType> types)
{
    for (b2JointType t : types)
    {
        if (j->GetType() == t)
        {
            return true;
        }
    }
    return false;
}

// A joint kept as "rope": a distance joint that only holds a maximum length.
bool IsRope(const b2Joint* j)
{
    if (j->GetType() != e_distanceJoint)
    {
        return false;
    }
    const b2DistanceJoint* d = static_cast<const b2DistanceJoint*>(j);
    // A plain distance joint starts with equal minimum and maximum, and one with a spring has
    // stiffness, so room to move without stiffness marks the rope. Nothing else records the kind,
    // so code that changes these three values can change what the joint is taken for.
    return d->GetMinLength() < d->GetMaxLength() && d->GetStiffness() == 0.f;
}

int PushFunction(lua_State* L, lua_CFunction f)
{
    lua_pushcfunction(L, f);
    return 1;
}

int PushNumber(lua_State* L, float value)
{
    lua_pushnumber(L, value);
    return 1;
}

int PushBool(lua_State* L, bool value)
{
    lua_pushboolean(L, value);
    return 1;
}

// Runs for every read on a joint object. The common names are tried first, then those of the
// joint's type; whatever matches neither falls to the final return 0, which Lua shows as nil. A
// joint that is gone gives nil for all names, methods included.
int JointIndex(lua_State* L)
{
    PhysicsJoint* wrapper = ToWrapper(L, 1);
    b2Joint* j = wrapper ? wrapper->GetJoint() : nullptr;
    // The type is tested because lua_tostring would also convert a number key, in place.
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
    if (!j || !key)
    {
        return 0;
    }
    const float scale = Scale(L);
    const b2JointType type = j->GetType();
    const bool rope = IsRope(j);
    const auto is = [&](const char* name) { return !std::strcmp(key, name); };

    if (is("getAnchorA"))
        return PushFunction(L, &GetAnchorA);
    if (is("getAnchorB"))
        return PushFunction(L, &GetAnchorB);
    if (is("getReactionForce"))
        return PushFunction(L, &GetReactionForce);
    if (is("reactionTorque"))
        return PushNumber(L, j->GetReactionTorque(InverseTimeStep(L)));
    if (is("removeSelf"))
        return PushFunction(L, &RemoveSelf);
    if (is("isActive"))
        return PushBool(L, j->IsEnabled());
    if (is("isCollideConnected"))
        return PushBool(L, j->GetCollideConnected());
    // The list must match the types LocalAnchors handles; for others the name goes on to the
    // switch, finds nothing and reads as nil.
    if ((is("getLocalAnchorA") || is("getLocalAnchorB")) &&
        Is(j, {e_revoluteJoint, e_prismaticJoint, e_distanceJoint, e_wheelJoint, e_weldJoint,
               e_frictionJoint}))
    {
        return PushFunction(L, is("getLocalAnchorA") ? &GetLocalAnchorA : &GetLocalAnchorB);
    }

    switch (type)
    {
    case e_revoluteJoint:
    {
        b2RevoluteJoint* r = static_cast<b2RevoluteJoint*>(j);
        if (is("isMotorEnabled"))
            return PushBool(L, r->IsMotorEnabled());
        if (is("motorSpeed"))
            return PushNumber(L, PhysicsWorld::ToDegrees(r->GetMotorSpeed()));
        if (is("motorTorque"))
            return PushNumber(L, r->GetMotorTorque(InverseTimeStep(L)));
        if (is("maxMotorTorque"))
            return PushNumber(L, r->GetMaxMotorTorque());
        if (is("referenceAngle"))
            return PushNumber(L, PhysicsWorld::ToDegrees(r->GetReferenceAngle()));
        if (is("jointAngle"))
            return PushNumber(L, PhysicsWorld::ToDegrees(r->GetJointAngle()));
        if (is("jointSpeed"))
            return PushNumber(L, PhysicsWorld::ToDegrees(r->GetJointSpeed()));
        if (is("isLimitEnabled"))
            return PushBool(L, r->IsLimitEnabled());
        if (is("setRotationLimits"))
            return PushFunction(L, &SetRotationLimits);
        if (is("getRotationLimits"))
            return PushFunction(L, &GetRotationLimits);
        break;
    }
    case e_prismaticJoint:
    {
        b2PrismaticJoint* p = static_cast<b2PrismaticJoint*>(j);
        if (is("isMotorEnabled"))
            return PushBool(L, p->IsMotorEnabled());
        if (is("motorSpeed"))
            return PushNumber(L, p->GetMotorSpeed() * scale);
        if (is("motorForce"))
            return PushNumber(L, p->GetMotorForce(InverseTimeStep(L)));
        if (is("maxMotorForce"))
            return PushNumber(L, p->GetMaxMotorForce());
        if (is("referenceAngle"))
            return PushNumber(L, PhysicsWorld::ToDegrees(p->GetReferenceAngle()));
        if (is("jointTranslation"))
            return PushNumber(L, p->GetJointTranslation() * scale);
        if (is("jointSpeed"))
            return PushNumber(L, p->GetJointSpeed() * scale);
        if (is("isLimitEnabled"))
            return PushBool(L, p->IsLimitEnabled());
        if (is("setLimits"))
            return PushFunction(L, &SetLimits);
        if (is("getLimits"))
            return PushFunction(L, &GetLimits);
        if (is("getLocalAxisA"))
            return PushFunction(L, &GetLocalAxisA);
        break;
    }
    case e_wheelJoint:
    {
        b2WheelJoint* w = static_cast<b2WheelJoint*>(j);
        if (is("isMotorEnabled"))
            return PushBool(L, w->IsMotorEnabled());
        if (is("motorSpeed"))
            return PushNumber(L, w->GetMotorSpeed() * scale);
        if (is("motorTorque") || is("maxMotorTorque"))
            return PushNumber(L, w->GetMaxMotorTorque());
        if (is("jointTranslation"))
            return PushNumber(L, w->GetJointTranslation() * scale);
        if (is("jointSpeed"))
            return PushNumber(L, w->GetJointLinearSpeed() * scale);
        if (is("getLocalAxisA"))
            return PushFunction(L, &GetLocalAxisA);
        // Read from the wrapper because the joint keeps only the stiffness and damping made from
        // it.
        if (is("springFrequency"))
            return PushNumber(L, wrapper->fFrequency);
        if (is("springDampingRatio"))
            return PushNumber(L, wrapper->fDampingRatio);
        break;
    }
    case e_distanceJoint:
    {
        b2DistanceJoint* d = static_cast<b2DistanceJoint*>(j);
        // Past the common names a rope answers only to maxLength and limitState; length, frequency
        // and dampingRatio are nil on it, even though the library type is the same.
        if (rope)
        {
            if (is("maxLength"))
                return PushNumber(L, d->GetMaxLength() * scale);
            if (is("limitState"))
            {
                const float length = d->GetCurrentLength();
                // The rope counts as taut from b2_linearSlop short of its maximum, as the solver
                // does not hold the length exactly. The comma operator pushes the string and then
                // returns 1.
                return lua_pushstring(L, length >= d->GetMaxLength() - b2_linearSlop ? "upper"
                                                                                     : "inactive"),
                       1;
            }
            break;
        }
        if (is("length"))
            return PushNumber(L, d->GetLength() * scale);
        if (is("frequency"))
            return PushNumber(L, wrapper->fFrequency);
        if (is("dampingRatio"))
            return PushNumber(L, wrapper->fDampingRatio);
        break;
    }
    case e_weldJoint:
    {
        b2WeldJoint* w = static_cast<b2WeldJoint*>(j);
        if (is("referenceAngle"))
            return PushNumber(L, PhysicsWorld::ToDegrees(w->GetReferenceAngle()));
        if (is("frequency"))
            return PushNumber(L, wrapper->fFrequency);
        if (is("dampingRatio"))
            return PushNumber(L, wrapper->fDampingRatio);
        break;
    }
    case e_mouseJoint:
    {
        b2MouseJoint* m = static_cast<b2MouseJoint*>(j);
        if (is("frequency"))
            return PushNumber(L, wrapper->fFrequency);
        if (is("dampingRatio"))
            return PushNumber(L, wrapper->fDampingRatio);
        if (is("maxForce"))
            return PushNumber(L, m->GetMaxForce());
        if (is("setTarget"))
            return PushFunction(L, &SetTarget);
        if (is("getTarget"))
            return PushFunction(L, &GetTarget);
        break;
    }
    case e_frictionJoint:
    {
        b2FrictionJoint* f = static_cast<b2FrictionJoint*>(j);
        if (is("maxForce"))
            return PushNumber(L, f->GetMaxForce());
        if (is("maxTorque"))
            return PushNumber(L, f->GetMaxTorque());
        break;
    }
    case e_pulleyJoint:
    {
        b2PulleyJoint* p = static_cast<b2PulleyJoint*>(j);
        if (is("getGroundAnchorA"))
            return PushFunction(L, &GetGroundAnchorA);
        if (is("getGroundAnchorB"))
            return PushFunction(L, &GetGroundAnchorB);
        if (is("length1"))
            return PushNumber(L, p->GetCurrentLengthA() * scale);
        if (is("length2"))
            return PushNumber(L, p->GetCurrentLengthB() * scale);
        if (is("ratio"))
            return PushNumber(L, p->GetRatio());
        break;
    }
    case e_gearJoint:
    {
        b2GearJoint* g = static_cast<b2GearJoint*>(j);
        if (is("ratio"))
            return PushNumber(L, g->GetRatio());
        if (is("joint1") || is("joint2"))
        {
            b2Joint* other = is("joint1") ? g->GetJoint1() : g->GetJoint2();
            // The geared joint leads back to its Lua object through its user data. That is 0 once
            // the object was collected and the sentinel once the joint was removed; neither may be
            // used as a pointer, so both read as nil.
            void* data = reinterpret_cast<void*>(other->GetUserData().pointer);
            if (data && data != UserdataWrapper::FinalizedSentinel())
            {
                return static_cast<UserdataWrapper*>(data)->Push();
            }
            return 0;
        }
        break;
    }
    default:
        break;
    }
    return 0;
}

// Runs for every assignment. A name the joint's type does not have, or a value of the wrong type,
// is ignored without an error; so are the names that can only be read.
int JointNewIndex(lua_State* L)
{
    PhysicsJoint* wrapper = ToWrapper(L, 1);
    b2Joint* j = wrapper ? wrapper->GetJoint() : nullptr;
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
    if (!j || !key)
    {
        return 0;
    }
    // Uses lua_type rather than lua_isnumber, so a numeric string such as "5" is not taken for a
    // number.
    bool isNumber = lua_type(L, 3) == LUA_TNUMBER;
    // Clearing isNumber after the warning is what makes all the branches below pass over an
    // infinite or NaN value.
    if (isNumber && !PhysicsWorld::IsFinite(lua_tonumber(L, 3)))
    {
        PhysicsWorld::WarnNotFinite(L, "joint", key, false, "value");
        isNumber = false;
    }
    const bool isBool = lua_type(L, 3) == LUA_TBOOLEAN;
    const float value = Num(L, 3);
    const bool flag = lua_toboolean(L, 3) != 0;
    const float scale = Scale(L);
    const auto is = [&](const char* name) { return !std::strcmp(key, name); };

    switch (j->GetType())
    {
    case e_revoluteJoint:
    {
        b2RevoluteJoint* r = static_cast<b2RevoluteJoint*>(j);
        if (is("isMotorEnabled") && isBool)
            r->EnableMotor(flag);
        else if (is("motorSpeed") && isNumber)
            r->SetMotorSpeed(PhysicsWorld::ToRadians(value));
        else if (is("maxMotorTorque") && isNumber)
            r->SetMaxMotorTorque(value);
        else if (is("isLimitEnabled") && isBool)
            r->EnableLimit(flag);
        break;
    }
    case e_prismaticJoint:
    {
        b2PrismaticJoint* p = static_cast<b2PrismaticJoint*>(j);
        if (is("isMotorEnabled") && isBool)
            p->EnableMotor(flag);
        else if (is("motorSpeed") && isNumber)
            p->SetMotorSpeed(value / scale);
        else if (is("maxMotorForce") && isNumber)
            p->SetMaxMotorForce(value);
        else if (is("isLimitEnabled") && isBool)
            p->EnableLimit(flag);
        break;
    }
    case e_wheelJoint:
    {
        b2WheelJoint* w = static_cast<b2WheelJoint*>(j);
        if (is("isMotorEnabled") && isBool)
            w->EnableMotor(flag);
        else if (is("motorSpeed") && isNumber)
            w->SetMotorSpeed(value / scale);
        else if (is("maxMotorTorque") && isNumber)
            w->SetMaxMotorTorque(value);
        else if (is("springFrequency") && isNumber)
        {
            // Stored first, because ApplySpring reads both values from the wrapper; the damping
            // ratio keeps what it had.
            wrapper->fFrequency = value;
            ApplySpring(*wrapper);
        }
        else if (is("springDampingRatio") && isNumber)
        {
            wrapper->fDampingRatio = value;
            ApplySpring(*wrapper);
        }
        break;
    }
    case e_distanceJoint:
    {
        b2DistanceJoint* d = static_cast<b2DistanceJoint*>(j);
        // Only maxLength can be set on a rope. Its frequency is left out of reach, since a
        // stiffness would turn it into a spring and IsRope would no longer hold.
        if (IsRope(j))
        {
            if (is("maxLength") && isNumber)
                d->SetMaxLength(std::fabs(value) / scale);
            break;
        }
        if (is("length") && isNumber)
        {
            d->SetLength(std::fabs(value) / scale);
            ApplySpring(*wrapper);
        }
        else if ((is("frequency") || is("dampingRatio")) && isNumber)
        {
            (is("frequency") ? wrapper->fFrequency : wrapper->fDampingRatio) = value;
            // ApplySpring also sets how far the joint may stretch: a frequency above 0 frees its
            // length, and going back to 0 holds it at the rest length again.
            ApplySpring(*wrapper);
        }
        break;
    }
    case e_weldJoint:
    case e_mouseJoint:
        if ((is("frequency") || is("dampingRatio")) && isNumber)
        {
            (is("frequency") ? wrapper->fFrequency : wrapper->fDampingRatio) = value;
            ApplySpring(*wrapper);
        }
        else if (j->GetType() == e_mouseJoint && is("maxForce") && isNumber)
        {
            static_cast<b2MouseJoint*>(j)->SetMaxForce(std::fabs(value));
        }
        break;
    case e_frictionJoint:
        // The library stops the process on negative values.
        if (is("maxForce") && isNumber)
            static_cast<b2FrictionJoint*>(j)->SetMaxForce(std::fabs(value));
        else if (is("maxTorque") && isNumber)
            static_cast<b2FrictionJoint*>(j)->SetMaxTorque(std::fabs(value));
        break;
    case e_gearJoint:
        if (is("ratio") && isNumber)
            static_cast<b2GearJoint*>(j)->SetRatio(value);
        break;
    // Pulley joints come here too: no assignment changes them after creation.
    default:
        break;
    }
    return 0;
}

// Lua calls this when the userdata is collected, and the wrapper ends here. The box is emptied
// before the delete, so a second call finds null and stops.
int JointGC(lua_State* L)
{
    void** box = static_cast<void**>(Lua::TestUserdata(L, 1, kJointMetatable));
    if (!box)
    {
        return 0;
    }
    PhysicsJoint* wrapper = static_cast<PhysicsJoint*>(*box);
    *box = nullptr;
    if (wrapper)
    {
        // The joint stays in the world, out of Lua's reach.
        if (b2Joint* j = wrapper->GetJoint())
        {
            // Without this the joint would keep the address of a deleted wrapper, which the
            // destruction listener, UpdateSprings and a gear's joint1 and joint2 would follow. A
            // joint removed by removeSelf is not reached here, as GetJoint is null by then, so its
            // sentinel stays.
            j->GetUserData().pointer = 0;
        }
        delete wrapper;
    }
    return 0;
}

} // namespace PhysicsJointLocal
} // namespace

PhysicsJoint::PhysicsJoint(const WeakLuaStateRef& handle, b2Joint* joint)
    : UserdataWrapper(handle, joint, PhysicsJointLocal::kJointMetatable), fFrequency(0.f),
      fDampingRatio(0.f)
{
}

// Stiffness depends on the masses at the time ApplySpring ran, so it goes stale when a body's mass
// changes; this works it out again from the kept frequency and ratio. Joints without a live
// wrapper are passed over.
void PhysicsJoint::UpdateSprings(b2World& world)
{
    using namespace PhysicsJointLocal;
    for (b2Joint* j = world.GetJointList(); j; j = j->GetNext())
    {
        void* data = reinterpret_cast<void*>(j->GetUserData().pointer);
        if (!data || data == UserdataWrapper::FinalizedSentinel())
        {
            continue;
        }
        // The address was stored as a UserdataWrapper pointer, so it is first read back as exactly
        // that type; the second cast then finds the whole object whatever the layout of its bases.
        PhysicsJoint* wrapper = static_cast<PhysicsJoint*>(static_cast<UserdataWrapper*>(data));
        if (wrapper->fFrequency > 0.f)
        {
            ApplySpring(*wrapper);
        }
    }
}

void PhysicsJoint::InitializeMetatable(lua_State* L)
{
    using namespace PhysicsJointLocal;
    const luaL_Reg methods[] = {
        {"__index", &JointIndex},
        {"__newindex", &JointNewIndex},
        {"__gc", &JointGC},
        {nullptr, nullptr},
    };
    Lua::InitializeMetatable(L, kJointMetatable, methods);
}

// Takes the kind, the object or objects, then what the kind needs, and returns the new joint
// object. Arguments are checked before CreateJoint, because the library asserts on bad definitions
// instead of reporting them to the script.
int PhysicsJoint::NewJoint(lua_State* L)
{
    using namespace PhysicsJointLocal;
    PhysicsWorld& world = GetRuntime(L).GetPhysicsWorld();
    // The library creates no joint while it is inside a step, which is where contact events run;
    // CreateJoint would at best return null, and the code below uses its result untested.
    if (!world.CheckUnlocked(L, "physics.newJoint()"))
    {
        return 0;
    }
    const char* kind = luaL_checkstring(L, 1);
    b2Body* bodyA = BodyArg(L, 2);
    if (!bodyA)
    {
        KorvelLuaError(L,
                       "physics.newJoint() requires argument %d to have a physics body attached to "
                       "the display object",
                       2);
        return 0;
    }
    // A touch joint takes one object, so its numbers start at argument 3 rather than 4.
    const bool touch = !std::strcmp(kind, "touch");
    b2Body* bodyB = nullptr;
    if (!touch)
    {
        bodyB = BodyArg(L, 3);
        if (!bodyB)
        {
            KorvelLuaError(L,
                           "physics.newJoint() requires argument %d to have a physics body "
                           "attached to the display object",
                           3);
            return 0;
        }
        if (bodyA == bodyB)
        {
            KorvelLuaError(L, "physics.newJoint() object1 and object2 cannot be the same object");
            return 0;
        }
    }

    // Anchors, axes and ratios that are not finite never reach the library.
    for (int i = touch ? 3 : 4; i <= lua_gettop(L); ++i)
    {
        // Arguments that are not numbers, such as the gear's joints or the wheel's flag, are
        // passed over. The cast to float comes first so that a double beyond its range, such as
        // 1e300, is seen as infinite and refused too.
        if (lua_type(L, i) == LUA_TNUMBER &&
            !PhysicsWorld::CheckFinite(L, "physics.newJoint()",
                                       {static_cast<float>(lua_tonumber(L, i))}))
        {
            return 0;
        }
    }

    const float scale = world.GetPixelsPerMeter();
    b2World& w = *world.GetWorld();
    b2Joint* joint = nullptr;
    float frequency = 0.f, dampingRatio = 0.f;
    if (!std::strcmp(kind, "distance"))
    {
        b2DistanceJointDef def;
        // Initialize takes world points and derives the length: x = 60 and x = 150 on one level at
        // 30 pixels per metre are 2 m and 5 m, so 3 m.
        def.Initialize(bodyA, bodyB, PointArg(L, 4, scale), PointArg(L, 6, scale));
        joint = w.CreateJoint(&def);
    }
    else if (!std::strcmp(kind, "pivot"))
    {
        b2RevoluteJointDef def;
        def.Initialize(bodyA, bodyB, PointArg(L, 4, scale));
        joint = w.CreateJoint(&def);
    }
    else if (!std::strcmp(kind, "piston") || !std::strcmp(kind, "wheel"))
    {
        const bool wheel = kind[0] == 'w';
        b2Vec2 axis(Num(L, 6), Num(L, 7));
        if (wheel)
        {
            axis *= 1.f / scale;
        }
        // A piston's axis is made a unit vector whenever it has a direction, a wheel's only when
        // argument 8 is also true; otherwise its length is passed on.
        const bool normalize = !wheel || (lua_type(L, 8) == LUA_TBOOLEAN && lua_toboolean(L, 8));
        if (normalize && axis.Length() >= 1.1920929e-7f)
        {
            axis.Normalize();
        }
        if (wheel)
        {
            b2WheelJointDef def;
            def.Initialize(bodyA, bodyB, PointArg(L, 4, scale), axis);
            joint = w.CreateJoint(&def);
            frequency = 2.f;
            dampingRatio = 0.7f;
        }
        else
        {
            b2PrismaticJointDef def;
            def.Initialize(bodyA, bodyB, PointArg(L, 4, scale), axis);
            joint = w.CreateJoint(&def);
        }
    }
    else if (!std::strcmp(kind, "friction"))
    {
        // The definition's force and torque limits start at 0, so the joint has no effect until a
        // script sets maxForce or maxTorque.
        b2FrictionJointDef def;
        def.Initialize(bodyA, bodyB, PointArg(L, 4, scale));
        joint = w.CreateJoint(&def);
    }
    else if (!std::strcmp(kind, "weld"))
    {
        // With no frequency given the stiffness stays 0, which the library takes as a rigid weld,
        // not a loose one.
        b2WeldJointDef def;
        def.Initialize(bodyA, bodyB, PointArg(L, 4, scale));
        joint = w.CreateJoint(&def);
    }
    else if (!std::strcmp(kind, "pulley"))
    {
        b2PulleyJointDef def;
        // Argument 12 may be left out. Before it come four points in pixels: both ground anchors
        // at 4 to 7, then both body anchors at 8 to 11.
        const float ratio = lua_type(L, 12) == LUA_TNUMBER ? Num(L, 12) : 1.f;
        // The library stops the process on a ratio that is not positive.
        if (!(ratio > b2_epsilon))
        {
            KorvelLuaError(L, "physics.newJoint() pulley ratio must be positive");
            return 0;
        }
        def.Initialize(bodyA, bodyB, PointArg(L, 4, scale), PointArg(L, 6, scale),
                       PointArg(L, 8, scale), PointArg(L, 10, scale), ratio);
        def.collideConnected = true;
        joint = w.CreateJoint(&def);
    }
    else if (touch)
    {
        b2MouseJointDef def;
        // The library pulls the second body towards the target, so the dragged body goes there and
        // the ground body fills the first place.
        def.bodyA = world.GetGroundBody();
        def.bodyB = bodyA;
        def.target = PointArg(L, 3, scale);
        // Grows with the mass so heavy bodies can be dragged as well: 2 kg allows 2000 N.
        def.maxForce = 1000.f * bodyA->GetMass();
        frequency = 5.f;
        dampingRatio = 0.7f;
        // A sleeping body is not simulated and would ignore the pull until something else woke it.
        bodyA->SetAwake(true);
        joint = w.CreateJoint(&def);
    }
    else if (!std::strcmp(kind, "gear"))
    {
        PhysicsJoint* j1 = static_cast<PhysicsJoint*>(Lua::CheckUserdata(L, 4, kJointMetatable));
        PhysicsJoint* j2 = static_cast<PhysicsJoint*>(Lua::CheckUserdata(L, 5, kJointMetatable));
        b2Joint* joint1 = j1 ? j1->GetJoint() : nullptr;
        b2Joint* joint2 = j2 ? j2->GetJoint() : nullptr;
        // The library only gears a revolute or prismatic joint each side.
        const auto gearable = [](b2Joint* j)
        { return j && (j->GetType() == e_revoluteJoint || j->GetType() == e_prismaticJoint); };
        if (!gearable(joint1) || !gearable(joint2))
        {
            KorvelLuaError(L, "physics.newJoint() \"gear\" requires two pivot or piston joints");
            return 0;
        }
        // The gear moves the second body of each joint. When both are one
        // body (one joint twice, or two joints on the same body) the gear
        // would join a body to itself, which the library cannot take apart.
        if (joint1 == joint2 || joint1->GetBodyB() == joint2->GetBodyB())
        {
            KorvelLuaError(L, "physics.newJoint() object1 and object2 cannot be the same object");
            return 0;
        }
        b2GearJointDef def;
        def.bodyA = bodyA;
        def.bodyB = bodyB;
        def.joint1 = joint1;
        def.joint2 = joint2;
        def.ratio = Num(L, 6);
        joint = w.CreateJoint(&def);
    }
    else if (!std::strcmp(kind, "rope"))
    {
        b2DistanceJointDef def;
        def.bodyA = bodyA;
        def.bodyB = bodyB;
        // The anchors are offsets from each body here, not the world points that a distance joint
        // takes.
        def.localAnchorA = PointArg(L, 4, scale);
        def.localAnchorB = PointArg(L, 6, scale);
        // The length is measured between the body positions, not the anchors: bodies 5 m apart get
        // a maximum of 5 m.
        const float length = b2Distance(bodyA->GetPosition(), bodyB->GetPosition());
        def.length = length;
        def.minLength = 0.f;
        def.maxLength = length > b2_linearSlop ? length : b2_linearSlop;
        joint = w.CreateJoint(&def);
    }
    else
    {
        KorvelLuaError(L, "physics.newJoint() unknown joint type '%s'", kind);
        return 0;
    }

    LuaContext* context = GetRuntime(L).GetLuaContext();
    PhysicsJoint* wrapper = new PhysicsJoint(context->GetWeakRef(), joint);
    // Stored through the base class because readers take it back as a UserdataWrapper pointer. The
    // link lets the listener, UpdateSprings and a gear find the object from the library's side.
    joint->GetUserData().pointer =
        reinterpret_cast<uintptr_t>(static_cast<UserdataWrapper*>(wrapper));
    wrapper->fFrequency = frequency;
    wrapper->fDampingRatio = dampingRatio;
    // Must follow the two assignments, which ApplySpring reads. A rope or rod has frequency 0 here
    // and keeps the limits its definition gave.
    if (frequency > 0.f)
    {
        ApplySpring(*wrapper);
    }
    return wrapper->Push();
}

} // namespace Qel
