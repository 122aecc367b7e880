/*
 * Gives Lua access to a particle system display object. A key is looked up in a name table whose
 * index selects a switch case, which reads or writes the solver or the object, or pushes a method;
 * names not in the table go on to the display object's table. Once the solver is gone, reads of
 * these keys yield nothing and writes are dropped quietly. The particle radius is in pixels on the
 * Lua side and is converted with the object's pixels per meter.
 */
#include "Qel_ParticleSystemObjectProxyVTable.hpp"

#include "KorvelLua.h"
#include "Physics/Qel_MParticleSolver.hpp"
#include "Physics/Qel_ParticleSystemObject.hpp"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <string>

namespace Qel
{

namespace
{
namespace ParticleSystemObjectProxyVTableLocal
{

// The order must match the Key enum, because Find returns an index into this array that is then
// used as a Key: "particleMaxCount" is at index 4, which is kMaxCount. A new name needs its
// enumerator at the same position, or later keys act on the wrong property.
const char* const kKeys[] = {
    "particleDensity",
    "particleRadius",
    "particleDamping",
    "particleStrictContactCheck",
    "particleMaxCount",
    "particleGravityScale",
    "particleDestructionByAge",
    "particlePaused",
    "imageRadius",
    "particleMass",
    "particleCount",
    "applyForce",
    "applyLinearImpulse",
    "createGroup",
    "createParticle",
    "destroyParticles",
    "queryRegion",
    "rayCast",
};
constexpr uint32_t kNumKeys = sizeof(kKeys) / sizeof(kKeys[0]);

enum Key
{
    kDensity = 0,
    kRadius,
    kDamping,
    kStrictContactCheck,
    kMaxCount,
    kGravityScale,
    kDestructionByAge,
    kPaused,
    kImageRadius,
    kMass,
    kCount,
    kApplyForce,
    kApplyLinearImpulse,
    kCreateGroup,
    kCreateParticle,
    kDestroyParticles,
    kQueryRegion,
    kRayCast,
};

int Find(const char* key)
{
    // A null key never enters the loop and comes back as -1, like an unknown name.
    for (uint32_t i = 0; key && i < kNumKeys; ++i)
    {
        if (!std::strcmp(kKeys[i], key))
        {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace ParticleSystemObjectProxyVTableLocal
} // namespace

const ParticleSystemObjectProxyVTable& ParticleSystemObjectProxyVTable::Constant()
{
    static const ParticleSystemObjectProxyVTable sTable;
    return sTable;
}

const LuaProxyVTable& ParticleSystemObjectProxyVTable::Parent() const
{
    return DisplayObjectProxyVTable::Constant();
}

int ParticleSystemObjectProxyVTable::ValueForKey(lua_State* L, const LuaProxyable& object,
                                                 const char* key) const
{
    using namespace ParticleSystemObjectProxyVTableLocal;
    // Needed before the parent path, where the key is passed to strcmp.
    if (!key)
    {
        return 0;
    }
    // The cast is unchecked, so this table may serve only objects that really are particle
    // systems.
    const ParticleSystemObject& self = static_cast<const ParticleSystemObject&>(object);
    const MParticleSolver* solver = self.GetSolver();
    const int k = Find(key);
    if (k >= 0)
    {
        // Applies to the method keys too, so functions such as applyForce also stop being readable
        // once the solver is gone.
        if (!solver)
        {
            return 0; // the world and its particle systems are gone
        }
        const ParticleSystemDef& def = solver->GetDef();
        switch (k)
        {
        case kDensity:
            lua_pushnumber(L, def.density);
            return 1;
        case kRadius:
            // Meters to pixels: a radius of 0.15 at 30 pixels per meter reads as 4.5. The setter
            // divides by the same factor.
            lua_pushnumber(L, def.radius * self.GetPixelsPerMeter());
            return 1;
        case kDamping:
            lua_pushnumber(L, def.dampingStrength);
            return 1;
        case kStrictContactCheck:
            lua_pushboolean(L, def.strictContactCheck);
            return 1;
        case kMaxCount:
            lua_pushinteger(L, def.maxCount);
            return 1;
        case kGravityScale:
            lua_pushnumber(L, def.gravityScale);
            return 1;
        case kDestructionByAge:
            lua_pushboolean(L, def.destroyByAge);
            return 1;
        case kPaused:
            lua_pushboolean(L, solver->GetPaused());
            return 1;
        case kImageRadius:
            // Kept by the display object and not by the solver, and passed on without unit
            // conversion.
            lua_pushnumber(L, self.GetImageRadius());
            return 1;
        case kMass:
            lua_pushnumber(L, solver->GetParticleMass());
            return 1;
        case kCount:
            lua_pushinteger(L, solver->GetCount());
            return 1;
        case kApplyForce:
            // The methods are pushed as bare C functions without upvalues, so the pushed value
            // holds no reference to this object.
            lua_pushcfunction(L, &ParticleSystemObject::ApplyForce);
            return 1;
        case kApplyLinearImpulse:
            lua_pushcfunction(L, &ParticleSystemObject::ApplyLinearImpulse);
            return 1;
        case kCreateGroup:
            lua_pushcfunction(L, &ParticleSystemObject::CreateGroup);
            return 1;
        case kCreateParticle:
            lua_pushcfunction(L, &ParticleSystemObject::CreateParticle);
            return 1;
        case kDestroyParticles:
            lua_pushcfunction(L, &ParticleSystemObject::DestroyParticles);
            return 1;
        case kQueryRegion:
            lua_pushcfunction(L, &ParticleSystemObject::QueryRegion);
            return 1;
        case kRayCast:
            lua_pushcfunction(L, &ParticleSystemObject::RayCast);
            return 1;
        default:
            return 0;
        }
    }
    const int n = Parent().ValueForKey(L, object, key);
    // The parent has left its own property string on the stack; it is replaced by one that joins
    // this class's properties with the parent's.
    if (n == 1 && std::strcmp(key, "_properties") == 0)
    {
        std::string own;
        DumpObjectProperties(*this, L, object, kKeys, kNumKeys, own);
        // Copied before the pop, since Lua may free the string once it is off the stack. This
        // relies on DumpObjectProperties leaving the stack as it found it.
        std::string parent = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        lua_pushfstring(L, "{ %s, %s }", own.c_str(), parent.c_str());
    }
    // Still right after the merge: one string was popped and one pushed.
    return n;
}

// True means the key belongs to this table, even if the value had the wrong type or the key is
// read-only.
bool ParticleSystemObjectProxyVTable::SetValueForKey(lua_State* L, LuaProxyable& object,
                                                     const char* key, int valueIndex) const
{
    using namespace ParticleSystemObjectProxyVTableLocal;
    const int k = Find(key);
    if (k < 0)
    {
        return Parent().SetValueForKey(L, object, key, valueIndex);
    }
    ParticleSystemObject& self = static_cast<ParticleSystemObject&>(object);
    MParticleSolver* solver = self.GetSolver();
    if (!solver)
    {
        return true;
    }
    // Types are tested strictly because lua_tonumber also converts strings: "5" would become 5,
    // but it is ignored for the numeric keys.
    const bool isNumber = lua_type(L, valueIndex) == LUA_TNUMBER;
    const bool isBoolean = lua_type(L, valueIndex) == LUA_TBOOLEAN;
    const float value = static_cast<float>(lua_tonumber(L, valueIndex));
    const bool flag = lua_toboolean(L, valueIndex) != 0;
    const bool numeric = k == kDensity || k == kRadius || k == kDamping || k == kMaxCount ||
                         k == kGravityScale || k == kImageRadius;
    // Damping, gravity scale and image radius have no range check in the switch, so this test is
    // what keeps NaN and infinity out of them.
    if (numeric && isNumber && !std::isfinite(value))
    {
        KorvelLuaWarning(L, "particleSystem.%s requires finite numbers; the value is ignored", key);
        return true;
    }
    switch (k)
    {
    case kDensity:
        // Zero and negative values are dropped without a warning; the radius below follows the
        // same rule.
        if (isNumber && value > 0.f)
        {
            solver->SetDensity(value);
        }
        break;
    case kRadius:
        if (isNumber && value > 0.f)
        {
            // Pixels to meters: 4.5 at 30 pixels per meter is stored as 0.15. This is the only
            // case here that also calls QueueUpdate.
            solver->SetRadius(value / self.GetPixelsPerMeter());
            self.QueueUpdate();
        }
        break;
    case kDamping:
        if (isNumber)
        {
            solver->SetDamping(value);
        }
        break;
    case kStrictContactCheck:
        if (isBoolean)
        {
            solver->SetStrictContactCheck(flag);
        }
        break;
    case kMaxCount:
        if (isNumber)
        {
            // Clamped before the cast, because converting a float outside the int32_t range is
            // undefined. 3e9 becomes 2e9, and a fraction is cut off, so 10.7 becomes 10.
            solver->SetMaxCount(static_cast<int32_t>(std::fmax(-2.0e9f, std::fmin(2.0e9f, value))));
        }
        break;
    case kGravityScale:
        if (isNumber)
        {
            solver->SetGravityScale(value);
        }
        break;
    case kDestructionByAge:
        // Takes any type by Lua truthiness, unlike the strict contact check: nil switches it off,
        // and the number 0 switches it on. Pausing works the same way.
        solver->SetDestructionByAge(flag);
        break;
    case kPaused:
        solver->SetPaused(flag);
        break;
    case kImageRadius:
        if (isNumber)
        {
            self.SetImageRadius(value);
        }
        break;
    default:
        break; // read-only keys and methods
    }
    return true;
}

// Lists only this class's own names; the parent's are not included.
const char* const* ParticleSystemObjectProxyVTable::Keys(std::uint32_t& count) const
{
    count = ParticleSystemObjectProxyVTableLocal::kNumKeys;
    return ParticleSystemObjectProxyVTableLocal::kKeys;
}

} // namespace Qel
