/*
 * Publishes the physics engine to scripts as the Lua table `physics`. Open fills the table and
 * sets up the metatable for contact userdata; after that Lua calls the static functions here
 * directly. They read their arguments from the Lua stack, test them, reach the PhysicsWorld
 * through the runtime tied to the Lua state, and return the number of results they pushed. Calls
 * that need a world, or one that is not in the middle of a step, ask CheckWorld or CheckUnlocked
 * before acting. The settings themselves are held by PhysicsWorld, Box2D's world and Display, so
 * nothing here keeps state between calls.
 */
#include "Qel_LuaLibPhysics.hpp"
#include "Qel_PhysicsBodyBuilder.hpp"

#include "Display/Qel_Display.hpp"
#include "Display/Qel_DisplayObject.hpp"
#include "Display/Qel_DisplayObjectProxyVTable.hpp"
#include "Display/Qel_LuaLibDisplay.hpp"
#include "KorvelLua.h"
#include "Qel_DisplayObjectExtensions.hpp"
#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_ParticleSystemObject.hpp"
#include "Qel_PhysicsJoint.hpp"
#include "Qel_PhysicsQueries.hpp"
#include "Qel_PhysicsWorld.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_UserdataWrapper.hpp"

#include <box2d/box2d.h>
#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

namespace Qel
{

namespace
{
namespace LuaLibPhysicsLocal
{

// Open registers the metatable under this name, and ToContact and WrapperGC recognise contact
// userdata by it, so the three must go on sharing the one constant.
const char kContactMetatable[] = "physics.contact";

Runtime& GetRuntime(lua_State* L)
{
    // The library is only registered in a runtime's Lua state.
    return *LuaContext::GetRuntime(L);
}

PhysicsWorld& GetWorld(lua_State* L)
{
    return GetRuntime(L).GetPhysicsWorld();
}

// ------------------------------------------------------------- contact

b2Contact* ToContact(lua_State* L)
{
    // The userdata leads to a wrapper, and the wrapper to the Box2D contact, so two steps are
    // needed to reach it.
    UserdataWrapper* wrapper =
        static_cast<UserdataWrapper*>(Lua::ToUserdataOf(L, 1, kContactMetatable));
    // Null stands for no usable contact, whether the wrapper is missing or holds no object; both
    // metamethods test for it before they touch Box2D.
    return wrapper ? static_cast<b2Contact*>(wrapper->GetObject()) : nullptr;
}

// Reads go straight to the Box2D contact at each access, so a script sees the current state and
// not a copy. Returning 0 results makes Lua read an unknown key, or a contact that is gone, as
// nil.
int ContactIndex(lua_State* L)
{
    b2Contact* contact = ToContact(L);
    // lua_tostring gives null for a key that is neither a string nor a number, hence the test
    // before strcmp.
    const char* key = lua_tostring(L, 2);
    if (!contact || !key)
    {
        return 0;
    }
    if (!std::strcmp(key, "isTouching"))
    {
        lua_pushboolean(L, contact->IsTouching());
    }
    else if (!std::strcmp(key, "isEnabled"))
    {
        lua_pushboolean(L, contact->IsEnabled());
    }
    else if (!std::strcmp(key, "friction"))
    {
        lua_pushnumber(L, contact->GetFriction());
    }
    else if (!std::strcmp(key, "bounce"))
    {
        lua_pushnumber(L, contact->GetRestitution());
    }
    else if (!std::strcmp(key, "tangentSpeed"))
    {
        lua_pushnumber(L, contact->GetTangentSpeed());
    }
    else
    {
        return 0;
    }
    return 1;
}

// Counterpart of ContactIndex for assignments. An unknown key, or a contact that is gone, is
// ignored without an error, and `isTouching` has no branch because Box2D works it out itself.
int ContactNewIndex(lua_State* L)
{
    b2Contact* contact = ToContact(L);
    const char* key = lua_tostring(L, 2);
    if (!contact || !key)
    {
        return 0;
    }
    // The library cannot take NaN or infinities: such values change nothing.
    float value = 0.f;
    // The number conversion is part of each branch's condition: a friction of NaN fails its own
    // branch, matches none of the later names and so falls out of the chain with nothing changed.
    if (!std::strcmp(key, "isEnabled"))
    {
        contact->SetEnabled(lua_toboolean(L, 3) != 0);
    }
    else if (!std::strcmp(key, "friction") && LuaNumber::ToFiniteFloat(lua_tonumber(L, 3), value))
    {
        contact->SetFriction(value);
    }
    else if (!std::strcmp(key, "bounce") && LuaNumber::ToFiniteFloat(lua_tonumber(L, 3), value))
    {
        contact->SetRestitution(value);
    }
    else if (!std::strcmp(key, "tangentSpeed") &&
             LuaNumber::ToFiniteFloat(lua_tonumber(L, 3), value))
    {
        contact->SetTangentSpeed(value);
    }
    return 0;
}

// The userdata block holds just a pointer to the wrapper, so Lua freeing the block would leave the
// wrapper behind; this finaliser deletes it.
int WrapperGC(lua_State* L)
{
    if (void** box = static_cast<void**>(Lua::TestUserdata(L, 1, kContactMetatable)))
    {
        // The box is emptied before the delete, so a second run on the same userdata finds null,
        // and deleting null does nothing.
        UserdataWrapper* wrapper = static_cast<UserdataWrapper*>(*box);
        *box = nullptr;
        delete wrapper;
    }
    return 0;
}

// ------------------------------------------------------------- world

int Start(lua_State* L)
{
    // A missing argument reads as false, so a plain physics.start() passes false on.
    GetWorld(L).StartWorld(GetRuntime(L), lua_toboolean(L, 1) != 0);
    return 0;
}

int Pause(lua_State* L)
{
    PhysicsWorld& world = GetWorld(L);
    if (world.CheckWorld(L, "physics.pause()"))
    {
        world.PauseWorld();
    }
    return 0;
}

// Box2D cannot destroy bodies while its world is locked by a step, so a stop asked for at that
// time is refused. The script learns from the boolean result whether the world was stopped.
int Stop(lua_State* L)
{
    PhysicsWorld& world = GetWorld(L);
    const bool ok = world.CheckUnlocked(L, "physics.stop()");
    if (ok)
    {
        world.StopWorld();
    }
    lua_pushboolean(L, ok);
    return 1;
}

int SetGravity(lua_State* L)
{
    // lua_type is stricter than lua_isnumber: the string "9.8", which Lua would convert, is
    // refused here.
    if (lua_type(L, 1) != LUA_TNUMBER || lua_type(L, 2) != LUA_TNUMBER)
    {
        KorvelLuaError(L, "physics.setGravity() requires 2 parameters (number, number)");
        return 0;
    }
    PhysicsWorld& world = GetWorld(L);
    // The arguments are tested before the world is, so a bad number is reported even when there is
    // no world to set.
    if (!PhysicsWorld::CheckFinite(L, "physics.setGravity()",
                                   {lua_tonumber(L, 1), lua_tonumber(L, 2)}))
    {
        return 0;
    }
    const b2Vec2 gravity(static_cast<float>(lua_tonumber(L, 1)),
                         static_cast<float>(lua_tonumber(L, 2)));
    if (world.CheckWorld(L, "physics.setGravity()"))
    {
        // Gravity goes to Box2D as given, without the pixels-per-metre scale, so scripts state it
        // in metres per second squared. GetGravity likewise returns it unscaled.
        world.GetWorld()->SetGravity(gravity);
    }
    return 0;
}

int GetGravity(lua_State* L)
{
    PhysicsWorld& world = GetWorld(L);
    if (!world.CheckWorld(L, "physics.getGravity()"))
    {
        // With no results pushed, the script receives nil for both components.
        return 0;
    }
    const b2Vec2 g = world.GetWorld()->GetGravity();
    lua_pushnumber(L, g.x);
    lua_pushnumber(L, g.y);
    return 2;
}

int SetReportCollisionsInContentCoordinates(lua_State* L)
{
    // A real boolean is demanded because in Lua 0 and "false" count as true, and would switch the
    // setting on unnoticed.
    if (lua_type(L, 1) != LUA_TBOOLEAN)
    {
        KorvelLuaError(L, "physics.setReportCollisionsInContentCoordinates() requires 1 parameter "
                          "(boolean)");
        return 0;
    }
    GetWorld(L).SetReportCollisionsInContentCoordinates(lua_toboolean(L, 1) != 0);
    return 0;
}

int GetReportCollisionsInContentCoordinates(lua_State* L)
{
    lua_pushboolean(L, GetWorld(L).GetReportCollisionsInContentCoordinates());
    return 1;
}

int SetDebugErrorsEnabled(lua_State* L)
{
    // Unlike the collision settings, this one takes a value of whatever type by Lua's own truth
    // rule: nil or a missing argument turns the errors off.
    GetWorld(L).SetDebugErrorsEnabled(lua_toboolean(L, 1) != 0);
    return 0;
}

int GetDebugErrorsEnabled(lua_State* L)
{
    lua_pushboolean(L, GetWorld(L).GetDebugErrorsEnabled());
    return 1;
}

int SetAverageCollisionPositions(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TBOOLEAN)
    {
        KorvelLuaError(L, "physics.setAverageCollisionPositions() requires 1 parameter (boolean)");
        return 0;
    }
    GetWorld(L).SetAverageCollisionPositions(lua_toboolean(L, 1) != 0);
    return 0;
}

int GetAverageCollisionPositions(lua_State* L)
{
    lua_pushboolean(L, GetWorld(L).GetAverageCollisionPositions());
    return 1;
}

int SetScale(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TNUMBER)
    {
        KorvelLuaError(L, "physics.setScale() requires 1 parameter (number)");
        return 0;
    }
    // Every conversion divides by the scale: only a usable one is taken.
    float scale = 0.f;
    // Zero, negative, NaN and infinite scales take the error branch and the former scale stays. A
    // non-number was turned away above, since lua_tonumber would have read it as 0.
    if (LuaNumber::ToFiniteFloat(lua_tonumber(L, 1), scale) && scale > 0.f)
    {
        GetWorld(L).SetPixelsPerMeter(scale);
    }
    else
    {
        KorvelLuaError(L, "physics.setScale() requires a positive number");
    }
    return 0;
}

int SetDrawMode(lua_State* L)
{
    // The two arrays are read with the same index, so a new mode needs an entry at the same place
    // in both, and the loop's bound of 3 raised with them.
    static const char* const kNames[] = {"normal", "hybrid", "debug"};
    static const int kModes[] = {Display::kNormalMode, Display::kHybridMode, Display::kDebugMode};
    const char* name = lua_tostring(L, 1);
    // A null name, from a missing or unconvertible argument, skips the loop and ends in the same
    // error as an unknown name.
    for (int i = 0; name && i < 3; ++i)
    {
        if (!std::strcmp(name, kNames[i]))
        {
            Display& display = GetRuntime(L).GetDisplay();
            display.SetDrawMode(kModes[i]);
            display.Invalidate();
            return 0;
        }
    }
    KorvelLuaError(L, "physics.setDrawMode() parameter must be one of '%s', '%s' or '%s'",
                   kNames[0], kNames[1], kNames[2]);
    return 0;
}

// World settings take finite numbers only: anything else warns and leaves
// the setting as it was, so no NaN or infinity ever reaches a step.
bool FiniteSetting(lua_State* L, const char* name, float& value)
{
    // Callers test the argument's type first: lua_tonumber turns a non-number into 0, which would
    // pass as a finite setting.
    if (!PhysicsWorld::CheckFinite(L, name, {lua_tonumber(L, 1)}))
    {
        return false;
    }
    value = static_cast<float>(lua_tonumber(L, 1));
    return true;
}

// Each iteration is a pass over every contact in every step: counts are
// kept between 1 and this, so a huge count cannot stall the frame.
constexpr int kMaxIterations = 100;

// A number out of range is brought into range with a warning, while a non-number or NaN leaves
// `value` alone and returns false, which tells the caller to change nothing.
bool IterationSetting(lua_State* L, const char* name, int32_t& value)
{
    if (lua_type(L, 1) != LUA_TNUMBER)
    {
        KorvelLuaError(L, "%s requires 1 parameter (number)", name);
        return false;
    }
    const double n = lua_tonumber(L, 1);
    // NaN lies on neither side of the range, so there is no nearest limit to use, and it is
    // refused before the clamp.
    if (std::isnan(n))
    {
        PhysicsWorld::WarnNotFinite(L, name, "call");
        return false;
    }
    value = LuaNumber::Clamp<int32_t>(n, 1, kMaxIterations, 1);
    // The upper test is below 101 and not up to 100, so a fraction such as 100.5 counts as in
    // range. 0.5, 101 and infinity bring the warning.
    if (!(n >= 1 && n < kMaxIterations + 1))
    {
        KorvelLuaWarning(L, "%s: %g is out of range; using %d (the range is 1 to %d)", name, n,
                         static_cast<int>(value), kMaxIterations);
    }
    return true;
}

int SetVelocityIterations(lua_State* L)
{
    int32_t n = 0;
    if (IterationSetting(L, "physics.setVelocityIterations()", n))
    {
        GetWorld(L).SetVelocityIterations(n);
    }
    return 0;
}

int SetPositionIterations(lua_State* L)
{
    int32_t n = 0;
    if (IterationSetting(L, "physics.setPositionIterations()", n))
    {
        GetWorld(L).SetPositionIterations(n);
    }
    return 0;
}

int SetContinuous(lua_State* L)
{
    // luaL_checktype raises a Lua error and does not return on a wrong type, so there is no
    // failure branch here.
    luaL_checktype(L, 1, LUA_TBOOLEAN);
    PhysicsWorld& world = GetWorld(L);
    if (world.CheckUnlocked(L, "physics.setContinuous()"))
    {
        world.GetWorld()->SetContinuousPhysics(lua_toboolean(L, 1) != 0);
    }
    return 0;
}

// Converts between content units and the library's units; unknown units
// leave the value as it is.
int ConvertMKS(lua_State* L, bool toMKS)
{
    const char* unit = luaL_checkstring(L, 1);
    const lua_Number value = luaL_checknumber(L, 2);
    const lua_Number scale = GetWorld(L).GetPixelsPerMeter();
    const lua_Number pi = 3.14159265358979323846;
    lua_Number result = value;
    // Lengths and velocities share one factor because seconds are the same on both sides. At 30
    // pixels per metre, 60 pixels become 2 metres, and 2 metres turn back into 60 pixels.
    if (!std::strcmp(unit, "length") || !std::strcmp(unit, "velocity"))
    {
        result = toMKS ? value / scale : value * scale;
    }
    else if (!std::strcmp(unit, "angularVelocity"))
    {
        // Scripts use degrees and Box2D radians, so 180 degrees per second become about 3.14
        // radians per second.
        result = toMKS ? value * pi / 180.0 : value * 180.0 / pi;
    }
    else
    {
        KorvelLuaError(L,
                       toMKS ? "physics.toMKS() unit type '%s' not recognized"
                             : "physics.fromMKS() unit type '%s' not recognized",
                       unit);
    }
    lua_pushnumber(L, result);
    return 1;
}

int ToMKS(lua_State* L)
{
    return ConvertMKS(L, true);
}

int FromMKS(lua_State* L)
{
    return ConvertMKS(L, false);
}

// The boolean result says whether the value was taken: a locked world, an unknown property, a
// value that is not finite and a timeToSleep of 0 or less each give false and change nothing.
// Wrong argument types raise a Lua error instead.
int SetMKS(lua_State* L)
{
    PhysicsWorld& world = GetWorld(L);
    if (!world.CheckUnlocked(L, "physics.setMKS()"))
    {
        lua_pushboolean(L, 0);
        return 1;
    }
    // The type is tested before lua_tostring because that call would turn a number into a string
    // and let it through as a property name.
    luaL_checktype(L, 1, LUA_TSTRING);
    const char* key = lua_tostring(L, 1);
    const lua_Number value = luaL_checknumber(L, 2);
    const int which = PhysicsWorld::FindMKS(key);
    if (which < 0)
    {
        KorvelLuaWarning(L, "physics.setMKS() does not support the %s property", key);
        lua_pushboolean(L, 0);
        return 1;
    }
    // Tolerances and times feed every step: only finite values are taken.
    if (!PhysicsWorld::CheckFinite(L, "physics.setMKS()", {static_cast<float>(value)}))
    {
        lua_pushboolean(L, 0);
        return 1;
    }
    // A body sleeps once it rested this long: no time at all (or less) would
    // put every moving body to sleep after its first step.
    if (which == PhysicsWorld::kTimeToSleep && !(value > 0.0))
    {
        KorvelLuaWarning(L, "physics.setMKS() timeToSleep requires a positive number; the "
                            "setting is unchanged");
        lua_pushboolean(L, 0);
        return 1;
    }
    world.SetMKS(which, value);
    lua_pushboolean(L, 1);
    return 1;
}

int GetMKS(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TSTRING);
    const char* key = lua_tostring(L, 1);
    const int which = PhysicsWorld::FindMKS(key);
    if (which < 0)
    {
        KorvelLuaWarning(L, "physics.getMKS() does not support the %s property", key);
        lua_pushnumber(L, 0);
        return 1;
    }
    // The lookup is static, so reading a property needs neither a world nor the runtime, unlike
    // setting one.
    lua_pushnumber(L, PhysicsWorld::GetMKS(which));
    return 1;
}

int SetTimeStep(lua_State* L)
{
    // This has to come before FiniteSetting, which would read a missing argument as a time step of
    // 0 and accept it.
    if (lua_type(L, 1) != LUA_TNUMBER)
    {
        KorvelLuaError(L, "physics.setTimeStep() requires 1 parameter (number)");
        return 0;
    }
    float seconds = 0.f;
    if (FiniteSetting(L, "physics.setTimeStep()", seconds))
    {
        GetWorld(L).SetTimeStep(seconds);
    }
    return 0;
}

int SetTimeScale(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TNUMBER)
    {
        KorvelLuaError(L, "physics.setTimeScale() requires 1 parameter (number)");
        return 0;
    }
    float scale = 0.f;
    if (FiniteSetting(L, "physics.setTimeScale()", scale))
    {
        GetWorld(L).SetTimeScale(scale);
    }
    return 0;
}

int GetTimeScale(lua_State* L)
{
    lua_pushnumber(L, GetWorld(L).GetTimeScale());
    return 1;
}

// ------------------------------------------------------------- bodies

int RemoveBody(lua_State* L)
{
    PhysicsWorld& world = GetWorld(L);
    if (!world.CheckUnlocked(L, "physics.removeBody()"))
    {
        lua_pushboolean(L, 0);
        return 1;
    }
    // Display objects reach Lua as proxy tables, so GetObject is asked about tables alone; other
    // arguments count as no object and return false.
    DisplayObject* object = lua_istable(L, 1) ? DisplayObjectProxyVTable::GetObject(L, 1) : nullptr;
    if (!object)
    {
        lua_pushboolean(L, 0);
        return 1;
    }
    // An object's extensions are what marks it as a physics object here. Releasing them takes the
    // physics side away, while the call itself leaves the display object where it is.
    if (object->GetExtensions())
    {
        object->ReleaseExtensions();
        lua_pushboolean(L, 1);
        return 1;
    }
    KorvelLuaWarning(L, "physics.removeBody() given a display object that is not a physics object");
    lua_pushboolean(L, 0);
    return 1;
}

int NewParticleSystem(lua_State* L)
{
    PhysicsWorld& world = GetWorld(L);
    if (!world.CheckUnlocked(L, "physics.newParticleSystem()"))
    {
        return 0;
    }
    Display& display = GetRuntime(L).GetDisplay();
    // Freed if initialisation raises its error.
    std::unique_ptr<ParticleSystemObject> object(new ParticleSystemObject(display));
    if (!object->Initialize(L, 1))
    {
        // luaL_error does not return, so the object is freed beforehand and its release does not
        // depend on destructors running while the error unwinds.
        object.reset();
        luaL_error(L, "Invalid ParticleSystemObject.");
    }
    // The raw pointer is lent here. If nothing gets pushed, the unique_ptr still owns the object
    // and frees it on return; ownership is given up after success alone, or the object would be
    // freed twice.
    const int pushed = LuaLibDisplay::AssignParentAndPush(L, display, object.get(), nullptr);
    if (pushed < 1)
    {
        return 0;
    }
    object.release(); // the stage holds it
    return pushed;
}

} // namespace LuaLibPhysicsLocal
} // namespace

// Works as a Lua module opener: the returned 1 hands the `physics` table, left on top of the
// stack, to the caller.
int LuaLibPhysics::Open(lua_State* L)
{
    using namespace LuaLibPhysicsLocal;
    // The pair of nulls marks the end of the list; without it registration would read past the
    // array. The same holds for `functions` below.
    const luaL_Reg contactMethods[] = {
        {"__index", &ContactIndex},
        {"__newindex", &ContactNewIndex},
        {"__gc", &WrapperGC},
        {nullptr, nullptr},
    };
    Lua::InitializeMetatable(L, kContactMetatable, contactMethods);
    PhysicsJoint::InitializeMetatable(L);

    // The keys are the names scripts call. Ray casts, region queries, joints and bodies go
    // directly to the classes that build them, without a function in between.
    const luaL_Reg functions[] = {
        {"start", &Start},
        {"pause", &Pause},
        {"stop", &Stop},
        {"setGravity", &SetGravity},
        {"getGravity", &GetGravity},
        {"setReportCollisionsInContentCoordinates", &SetReportCollisionsInContentCoordinates},
        {"getReportCollisionsInContentCoordinates", &GetReportCollisionsInContentCoordinates},
        {"setDebugErrorsEnabled", &SetDebugErrorsEnabled},
        {"getDebugErrorsEnabled", &GetDebugErrorsEnabled},
        {"setAverageCollisionPositions", &SetAverageCollisionPositions},
        {"getAverageCollisionPositions", &GetAverageCollisionPositions},
        {"rayCast", &PhysicsQueries::RayCast},
        {"reflectRay", &PhysicsQueries::ReflectRay},
        {"queryRegion", &PhysicsQueries::QueryRegion},
        {"newJoint", &PhysicsJoint::NewJoint},
        {"newParticleSystem", &NewParticleSystem},
        {"setScale", &SetScale},
        {"addBody", &PhysicsBodyBuilder::AddBody},
        {"removeBody", &RemoveBody},
        {"setDrawMode", &SetDrawMode},
        {"setVelocityIterations", &SetVelocityIterations},
        {"setPositionIterations", &SetPositionIterations},
        {"setContinuous", &SetContinuous},
        {"toMKS", &ToMKS},
        {"fromMKS", &FromMKS},
        {"setMKS", &SetMKS},
        {"getMKS", &GetMKS},
        {"setTimeStep", &SetTimeStep},
        {"setTimeScale", &SetTimeScale},
        {"getTimeScale", &GetTimeScale},
        {nullptr, nullptr},
    };
    Qel::Lua::Register(L, "physics", functions);
    // The package's version: Box2D 2.4.1's own b2_version still says 2.4.0.
    lua_pushstring(L, "Box2D " QEL_BOX2D_VERSION " with Korvel particles");
    // The string is on top, so the table sits at -2. lua_setfield pops the string, which leaves
    // the table on top for the return.
    lua_setfield(L, -2, "engineVersion");
    return 1;
}

} // namespace Qel
