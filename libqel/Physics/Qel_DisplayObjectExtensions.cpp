/*
 * Connects a display object to its Box2D body in both directions. ValueForKey and SetValueForKey
 * answer body keys on the object's Lua table, using FindKey to turn a name into a ReadKey, while
 * DidMove carries a scripted move over to the body. Methods are handed out as plain C functions
 * that find the body again through SelfBody when called. Lua sees pixels and degrees where the
 * body holds metres and radians, so values are converted on the way, though some vector results
 * stay in the body's units. Numbers are tested for being finite before they reach the body.
 */
#include "Qel_DisplayObjectExtensions.hpp"

#include "Display/Qel_Display.hpp"
#include "Display/Qel_DisplayObject.hpp"
#include "Display/Qel_DisplayObjectProxyVTable.hpp"
#include "Display/Qel_StageObject.hpp"
#include "KorvelLua.h"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_PhysicsWorld.hpp"
#include "Qel_Runtime.hpp"

#include <box2d/box2d.h>
#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <string>

namespace Qel
{

namespace
{
namespace DisplayObjectExtensionsLocal
{

// The order must match ReadKey, because FindKey returns a position in this list and the switches
// read it as an enum value. A new key goes into both at the same place.
const char* const kReadKeys[] = {
    "isAwake",
    "isBodyActive",
    "isBullet",
    "isSleepingAllowed",
    "isFixedRotation",
    "angularVelocity",
    "linearDamping",
    "angularDamping",
    "bodyType",
    "setLinearVelocity",
    "getLinearVelocity",
    "applyForce",
    "applyTorque",
    "applyLinearImpulse",
    "applyAngularImpulse",
    "resetMassData",
    "isSensor",
    "mass",
    "gravityScale",
    "getMassWorldCenter",
    "getMassLocalCenter",
    "getWorldVector",
    "getInertia",
    "getLinearVelocityFromWorldPoint",
    "getLinearVelocityFromLocalPoint",
};
constexpr int kReadKeyCount = sizeof(kReadKeys) / sizeof(kReadKeys[0]);

// Two places rely on runs of neighbours here: IsWriteKey on kIsAwake to kBodyType, and the method
// table in ValueForKey on kSetLinearVelocity to kResetMassData.
enum ReadKey
{
    kIsAwake = 0,
    kIsBodyActive,
    kIsBullet,
    kIsSleepingAllowed,
    kIsFixedRotation,
    kAngularVelocity,
    kLinearDamping,
    kAngularDamping,
    kBodyType,
    kSetLinearVelocity,
    kGetLinearVelocity,
    kApplyForce,
    kApplyTorque,
    kApplyLinearImpulse,
    kApplyAngularImpulse,
    kResetMassData,
    kIsSensor,
    kMass,
    kGravityScale,
    kGetMassWorldCenter,
    kGetMassLocalCenter,
    kGetWorldVector,
    kGetInertia,
    kGetLinearVelocityFromWorldPoint,
    kGetLinearVelocityFromLocalPoint,
};

// Returns -1 for a null or unknown key, which matches no ReadKey and so ends in the default case
// of the switches.
int FindKey(const char* key)
{
    if (!key)
    {
        return -1;
    }
    for (int i = 0; i < kReadKeyCount; ++i)
    {
        if (!std::strcmp(kReadKeys[i], key))
        {
            return i;
        }
    }
    return -1;
}

// The range takes in the nine plain properties at the head of ReadKey; the sensor flag and gravity
// scale lie further down and are named singly. Mass and the methods are left out, and -1 fails
// every test.
bool IsWriteKey(int k)
{
    return (k >= kIsAwake && k <= kBodyType) || k == kIsSensor || k == kGravityScale;
}

PhysicsWorld* WorldOf(lua_State* L)
{
    Runtime* runtime = LuaContext::GetRuntime(L);
    return runtime ? &runtime->GetPhysicsWorld() : nullptr;
}

// The body behind the object table at index 1, looked up anew at each call
// so a kept method does nothing once the body is gone.
b2Body* SelfBody(lua_State* L, PhysicsWorld*& world)
{
    // world is set before any early return. A body that is not null also means world is not null,
    // so callers test just the body.
    world = WorldOf(L);
    if (!world || !lua_istable(L, 1))
    {
        return nullptr;
    }
    DisplayObject* object = DisplayObjectProxyVTable::GetObject(L, 1);
    DisplayObjectExtensions* ext = object ? object->GetExtensions() : nullptr;
    return ext ? ext->GetBody() : nullptr;
}

// Infinities and NaN would poison the simulation: they read as 0.
float Arg(lua_State* L, int i)
{
    float value = 0.f;
    return LuaNumber::ToFiniteFloat(lua_tonumber(L, i), value) ? value : 0.f;
}

// Arguments first .. first + count - 1 as finite floats; otherwise one
// warning naming the method and false, so nothing reaches the body.
bool FiniteArgs(lua_State* L, const char* name, int first, int count)
{
    // Index 1 is the object itself, so arguments start at 2: applyForce passes first 2 and count 4
    // and has 2 to 5 checked. A missing argument reads as 0 and passes.
    for (int i = first; i < first + count; ++i)
    {
        if (!PhysicsWorld::IsFinite(lua_tonumber(L, i)))
        {
            PhysicsWorld::WarnNotFinite(L, name, "call");
            return false;
        }
    }
    return true;
}

// Returns the number of Lua results. scale is pixels per metre where the vector should come out in
// pixels, or 1 to push it as it is.
int PushVec(lua_State* L, const b2Vec2& v, float scale)
{
    lua_pushnumber(L, v.x * scale);
    lua_pushnumber(L, v.y * scale);
    return 2;
}

int SetLinearVelocity(lua_State* L)
{
    PhysicsWorld* w;
    b2Body* body = SelfBody(L, w);
    // Static bodies do not move, so the call is dropped for them before its arguments are even
    // checked.
    if (body && body->GetType() != b2_staticBody &&
        FiniteArgs(L, "object:setLinearVelocity()", 2, 2))
    {
        const b2Vec2 v(w->ToMeters(Arg(L, 2)), w->ToMeters(Arg(L, 3)));
        // Setting a zero velocity stops the body but does not wake a sleeping one.
        if (v.x != 0.f || v.y != 0.f)
        {
            body->SetAwake(true);
        }
        body->SetLinearVelocity(v);
    }
    return 0;
}

int GetLinearVelocity(lua_State* L)
{
    PhysicsWorld* w;
    b2Body* body = SelfBody(L, w);
    return body ? PushVec(L, body->GetLinearVelocity(), w->GetPixelsPerMeter()) : 0;
}

int ApplyForce(lua_State* L)
{
    PhysicsWorld* w;
    b2Body* body = SelfBody(L, w);
    if (body && body->GetType() == b2_dynamicBody && FiniteArgs(L, "object:applyForce()", 2, 4))
    {
        // The force goes to the body as given; only the point where it acts is turned from pixels
        // into metres.
        const b2Vec2 f(Arg(L, 2), Arg(L, 3));
        const b2Vec2 p(w->ToMeters(Arg(L, 4)), w->ToMeters(Arg(L, 5)));
        // The last argument wakes a sleeping body, which would otherwise ignore the force.
        body->ApplyForce(f, p, true);
    }
    return 0;
}

// Shared by two Lua methods; name serves only the warning. Only dynamic bodies respond to torque,
// so others are passed over.
int ApplyTorqueNamed(lua_State* L, const char* name)
{
    PhysicsWorld* w;
    b2Body* body = SelfBody(L, w);
    if (body && body->GetType() == b2_dynamicBody && FiniteArgs(L, name, 2, 1))
    {
        body->ApplyTorque(Arg(L, 2), true);
    }
    return 0;
}

int ApplyTorque(lua_State* L)
{
    return ApplyTorqueNamed(L, "object:applyTorque()");
}

// Adds torque, exactly as applyTorque does.
int ApplyAngularImpulse(lua_State* L)
{
    return ApplyTorqueNamed(L, "object:applyAngularImpulse()");
}

int ApplyLinearImpulse(lua_State* L)
{
    PhysicsWorld* w;
    b2Body* body = SelfBody(L, w);
    if (body && body->GetType() == b2_dynamicBody &&
        FiniteArgs(L, "object:applyLinearImpulse()", 2, 4))
    {
        // As in ApplyForce, the impulse is not scaled but its point is. The velocity changes at
        // once instead of over the next step.
        const b2Vec2 i(Arg(L, 2), Arg(L, 3));
        const b2Vec2 p(w->ToMeters(Arg(L, 4)), w->ToMeters(Arg(L, 5)));
        body->ApplyLinearImpulse(i, p, true);
    }
    return 0;
}

int ResetMassData(lua_State* L)
{
    PhysicsWorld* w;
    if (b2Body* body = SelfBody(L, w))
    {
        // Asks with the body's present type and rotation lock whether the recomputed mass would
        // hold. If not, the body keeps the mass it has and a warning is given.
        if (PhysicsWorld::MassHolds(*body, nullptr, 0.f, body->GetType() == b2_dynamicBody,
                                    body->IsFixedRotation()))
        {
            body->ResetMassData();
        }
        else
        {
            PhysicsWorld::WarnMass(L, "body:resetMassData()", "call");
        }
    }
    return 0;
}

int GetMassWorldCenter(lua_State* L)
{
    PhysicsWorld* w;
    b2Body* body = SelfBody(L, w);
    // The centre is a position in the world, scaled to pixels; GetMassLocalCenter gives the same
    // point relative to the body's origin and angle.
    return body ? PushVec(L, body->GetWorldCenter(), w->GetPixelsPerMeter()) : 0;
}

int GetMassLocalCenter(lua_State* L)
{
    PhysicsWorld* w;
    b2Body* body = SelfBody(L, w);
    return body ? PushVec(L, body->GetLocalCenter(), w->GetPixelsPerMeter()) : 0;
}

int GetWorldVector(lua_State* L)
{
    PhysicsWorld* w;
    b2Body* body = SelfBody(L, w);
    if (!body)
    {
        return 0;
    }
    // The vector is turned by the body's angle but not moved by its position. The input is scaled
    // to metres and the result is not scaled back: at 30 pixels per metre and a quarter turn, (30,
    // 0) becomes (1, 0) and comes out as about (0, 1).
    const b2Vec2 local(w->ToMeters(Arg(L, 2)), w->ToMeters(Arg(L, 3)));
    return PushVec(L, body->GetWorldVector(local), 1.f);
}

int GetInertia(lua_State* L)
{
    PhysicsWorld* w;
    b2Body* body = SelfBody(L, w);
    if (!body)
    {
        return 0;
    }
    // The library's inertia is about the body origin already.
    lua_pushnumber(L, body->GetInertia() * w->GetPixelsPerMeter());
    return 1;
}

int GetLinearVelocityFromWorldPoint(lua_State* L)
{
    PhysicsWorld* w;
    b2Body* body = SelfBody(L, w);
    if (!body)
    {
        return 0;
    }
    // The point is in world pixels. The result is pushed in metres per second, unlike that of
    // GetLinearVelocity, and includes the part that comes from the body's spin.
    const b2Vec2 p(w->ToMeters(Arg(L, 2)), w->ToMeters(Arg(L, 3)));
    return PushVec(L, body->GetLinearVelocityFromWorldPoint(p), 1.f);
}

int GetLinearVelocityFromLocalPoint(lua_State* L)
{
    PhysicsWorld* w;
    b2Body* body = SelfBody(L, w);
    if (!body)
    {
        return 0;
    }
    // Here the point is relative to the body's origin and turns with it; the result is again in
    // metres per second.
    const b2Vec2 p(w->ToMeters(Arg(L, 2)), w->ToMeters(Arg(L, 3)));
    return PushVec(L, body->GetLinearVelocityFromLocalPoint(p), 1.f);
}

const char* TypeName(b2BodyType type)
{
    switch (type)
    {
    case b2_staticBody:
        return "static";
    case b2_kinematicBody:
        return "kinematic";
    default:
        return "dynamic";
    }
}

} // namespace DisplayObjectExtensionsLocal
} // namespace

DisplayObjectExtensions::~DisplayObjectExtensions()
{
    if (fBody)
    {
        // The body lives on for now, so its user data must not keep a value that belongs to an
        // object going away.
        fBody->GetUserData().pointer = 0;
    }
}

// Replaces the body and destroys the one held before; null just destroys it. Box2D cannot destroy
// a body during its step, so this must be called outside one. Passing the body already held does
// nothing, which keeps it from being destroyed while in use.
void DisplayObjectExtensions::SetBody(b2Body* body, b2World& world)
{
    if (body != fBody)
    {
        if (fBody)
        {
            world.DestroyBody(fBody);
        }
        fBody = body;
    }
}

void DisplayObjectExtensions::DidMove(bool rotated)
{
    if (!fBody)
    {
        return;
    }
    // The world is reached through the stage, so an object that is not on one leaves its body
    // where it is.
    StageObject* stage = fOwner.GetStage();
    if (!stage)
    {
        return;
    }
    PhysicsWorld& world = stage->GetDisplay().GetRuntime().GetPhysicsWorld();
    // Box2D does not allow SetTransform during its step, when it is moving the bodies itself.
    if (!world.GetWorld() || world.IsLocked())
    {
        return;
    }
    fBody->SetAwake(true);
    const Transform& t = fOwner.GetTransform();
    const b2Vec2 p(world.ToMeters(t.GetProperty(Transform::kOriginX)),
                   world.ToMeters(t.GetProperty(Transform::kOriginY)));
    // Without a turn the body keeps its own angle, which saves it a trip through degrees and the
    // rounding that brings.
    const float angle =
        rotated ? PhysicsWorld::ToRadians(t.GetProperty(Transform::kRotation)) : fBody->GetAngle();
    // Tested after the conversion, on the very values the body would get. If one is not finite,
    // the body stays put and a warning is given when there is a Lua state.
    if (p.IsValid() && std::isfinite(angle))
    {
        fBody->SetTransform(p, angle);
    }
    else if (lua_State* L = stage->GetDisplay().GetRuntime().VMContext())
    {
        PhysicsWorld::WarnNotFinite(L, "a body's position", "move");
    }
}

// Returns how many values were pushed; 0 means the key is not answered here, as when there is no
// body.
int DisplayObjectExtensions::ValueForKey(lua_State* L, const LuaProxyable& object,
                                         const char* key) const
{
    using namespace DisplayObjectExtensionsLocal;
    if (!fBody || !key)
    {
        return 0;
    }
    if (!std::strcmp(key, "_properties"))
    {
        std::string out;
        DumpObjectProperties(*this, L, object, kReadKeys, kReadKeyCount, out);
        lua_pushstring(L, out.c_str());
        return 1;
    }
    b2Body* body = fBody;
    // Indexed by k - kSetLinearVelocity, so the order must follow ReadKey: kApplyForce is 11 and
    // kSetLinearVelocity 9, which gives entry 2, ApplyForce.
    static const lua_CFunction kMethods[] = {
        &SetLinearVelocity,  &GetLinearVelocity,   &ApplyForce,    &ApplyTorque,
        &ApplyLinearImpulse, &ApplyAngularImpulse, &ResetMassData,
    };
    const int k = FindKey(key);
    switch (k)
    {
    case kIsAwake:
        lua_pushboolean(L, body->IsAwake());
        return 1;
    case kIsBodyActive:
        lua_pushboolean(L, body->IsEnabled());
        return 1;
    case kIsBullet:
        lua_pushboolean(L, body->IsBullet());
        return 1;
    case kIsSleepingAllowed:
        lua_pushboolean(L, body->IsSleepingAllowed());
        return 1;
    case kIsFixedRotation:
        lua_pushboolean(L, body->IsFixedRotation());
        return 1;
    case kAngularVelocity:
        lua_pushnumber(L, PhysicsWorld::ToDegrees(body->GetAngularVelocity()));
        return 1;
    case kLinearDamping:
        lua_pushnumber(L, body->GetLinearDamping());
        return 1;
    case kAngularDamping:
        lua_pushnumber(L, body->GetAngularDamping());
        return 1;
    case kGravityScale:
        lua_pushnumber(L, body->GetGravityScale());
        return 1;
    case kMass:
        lua_pushnumber(L, body->GetMass());
        return 1;
    case kBodyType:
        lua_pushstring(L, TypeName(body->GetType()));
        return 1;
    case kIsSensor:
        return 0; // write-only
    case kSetLinearVelocity:
    case kGetLinearVelocity:
    case kApplyForce:
    case kApplyTorque:
    case kApplyLinearImpulse:
    case kApplyAngularImpulse:
    case kResetMassData:
        lua_pushcfunction(L, kMethods[k - kSetLinearVelocity]);
        return 1;
    case kGetMassWorldCenter:
        lua_pushcfunction(L, &GetMassWorldCenter);
        return 1;
    case kGetMassLocalCenter:
        lua_pushcfunction(L, &GetMassLocalCenter);
        return 1;
    case kGetWorldVector:
        lua_pushcfunction(L, &GetWorldVector);
        return 1;
    case kGetInertia:
        lua_pushcfunction(L, &GetInertia);
        return 1;
    case kGetLinearVelocityFromWorldPoint:
        lua_pushcfunction(L, &GetLinearVelocityFromWorldPoint);
        return 1;
    case kGetLinearVelocityFromLocalPoint:
        lua_pushcfunction(L, &GetLinearVelocityFromLocalPoint);
        return 1;
    default:
        return 0;
    }
}

// Returns true when the key has been dealt with, even if its value was refused, and false when the
// object should handle the write itself.
bool DisplayObjectExtensions::SetValueForKey(lua_State* L, LuaProxyable&, const char* key,
                                             int valueIndex) const
{
    using namespace DisplayObjectExtensionsLocal;
    // The body cannot follow a position or angle that is no number: the
    // write is refused rather than leaving the object where the body is not.
    const bool placement =
        fBody && key && lua_type(L, valueIndex) == LUA_TNUMBER &&
        (!std::strcmp(key, "x") || !std::strcmp(key, "y") || !std::strcmp(key, "rotation"));
    // The keys x, y and rotation are not in the list, so k is -1 for them and placement alone lets
    // them past the next test.
    const int k = FindKey(key);
    if (!fBody || (!IsWriteKey(k) && !placement))
    {
        return false;
    }
    b2Body* body = fBody;
    // Follows Lua truth: nil and false are false, while anything else, the number 0 included, is
    // true.
    const bool flag = lua_toboolean(L, valueIndex) != 0;
    if (placement && !PhysicsWorld::IsFinite(lua_tonumber(L, valueIndex)))
    {
        PhysicsWorld::WarnNotFinite(L, "object", key, false, "value");
        // Returning true keeps the object from storing the value, so object and body stay
        // together.
        return true;
    }
    if (placement)
    {
        // A finite position is the object's own property.
        return false;
    }
    // These four go straight into the simulation, so an infinity or NaN is refused and the old
    // value stays. A value that is not a number reads as 0 and passes.
    if ((k == kAngularVelocity || k == kLinearDamping || k == kAngularDamping ||
         k == kGravityScale) &&
        !PhysicsWorld::IsFinite(lua_tonumber(L, valueIndex)))
    {
        PhysicsWorld::WarnNotFinite(L, "object", key, false, "value");
        return true;
    }
    switch (k)
    {
    case kIsAwake:
        if (flag)
        {
            body->SetAwake(true);
        }
        else
        {
            body->SetAwake(false); // also zeroes velocities, forces and sleep time
        }
        break;
    case kIsBodyActive:
    {
        PhysicsWorld* world = WorldOf(L);
        // Enabling or disabling a body adds or removes its contacts, which Box2D forbids during
        // its step. In a locked world the flag stays as it was.
        if (world && world->CheckUnlocked(L, "display object property isBodyActive cannot be set"))
        {
            body->SetEnabled(flag);
        }
        break;
    }
    case kIsBullet:
        body->SetBullet(flag);
        break;
    case kIsSleepingAllowed:
        body->SetSleepingAllowed(flag);
        break;
    case kIsFixedRotation:
        // Asks about the lock as it would be, not as it is, because SetFixedRotation recomputes
        // the mass at once.
        if (PhysicsWorld::MassHolds(*body, nullptr, 0.f, body->GetType() == b2_dynamicBody, flag))
        {
            body->SetFixedRotation(flag);
        }
        else
        {
            PhysicsWorld::WarnMass(L, "body.isFixedRotation", "value");
        }
        break;
    case kAngularVelocity:
        if (body->GetType() != b2_staticBody)
        {
            // Degrees per second become radians: 180 gives about 3.14. As with the linear
            // velocity, only a value other than 0 wakes the body.
            const float w = PhysicsWorld::ToRadians(Arg(L, valueIndex));
            if (w != 0.f)
            {
                body->SetAwake(true);
            }
            body->SetAngularVelocity(w);
        }
        break;
    case kLinearDamping:
        body->SetLinearDamping(Arg(L, valueIndex));
        break;
    case kAngularDamping:
        body->SetAngularDamping(Arg(L, valueIndex));
        break;
    case kGravityScale:
        body->SetGravityScale(Arg(L, valueIndex));
        break;
    case kBodyType:
    {
        // The library cannot change a type inside its step.
        PhysicsWorld* world = WorldOf(L);
        // A value that is not a string leaves the type alone, and so does a locked world.
        if (lua_type(L, valueIndex) == LUA_TSTRING && world &&
            world->CheckUnlocked(L, "display object property bodyType cannot be set"))
        {
            const char* name = lua_tostring(L, valueIndex);
            // Any string other than "static" and "kinematic" selects dynamic, a misspelt one
            // included.
            const b2BodyType type = !std::strcmp(name, "static")      ? b2_staticBody
                                    : !std::strcmp(name, "kinematic") ? b2_kinematicBody
                                                                      : b2_dynamicBody;
            // Tested with the wanted type before the switch, since SetType recomputes the mass. On
            // refusal the body keeps its old type.
            if (PhysicsWorld::MassHolds(*body, nullptr, 0.f, type == b2_dynamicBody,
                                        body->IsFixedRotation()))
            {
                body->SetType(type);
            }
            else
            {
                PhysicsWorld::WarnMass(L, "body.bodyType", "value");
            }
        }
        break;
    }
    case kIsSensor:
        // The flag belongs to fixtures, not to the body, so it is set on each one present now.
        // Fixtures added later are not touched by it.
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext())
        {
            f->SetSensor(flag);
        }
        break;
    default:
        break;
    }
    return true;
}

} // namespace Qel
