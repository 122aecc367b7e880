/*
 * Connects Lua property access on particle emitters to EmitterObject. A key is hashed to its
 * position in kKeys, and that position picks the case: the reference of the particles, a plain
 * number, a read-only value or a method. Keys that match none of these go on to the parent table,
 * so display-object properties keep working. Plain numbers are read and written straight through
 * the pointer from FindNumber, while emission rate and lifespan are written through their setters.
 * The order of kKeys and the values of Key have to stay in step.
 */
#include "Qel_EmitterObjectProxyVTable.hpp"

#include "KorvelLua.h"
#include "Qel_EmitterObject.hpp"
#include "Qel_GroupObject.hpp"
#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_StringHash.hpp"

#include <lua.hpp>

#include <cstring>
#include <string>

namespace Qel
{

namespace
{
namespace EmitterObjectProxyVTableLocal
{

// The position of each string is its value in Key. Positions 1 to 46 are the number fields, and
// each has to be a key that FindNumber knows, because its result is dereferenced directly. A new
// number belongs inside that run, with the later Key values moved along.
const char* const kKeys[] = {
    "absolutePosition",
    "gravityx",
    "gravityy",
    "startColorRed",
    "startColorGreen",
    "startColorBlue",
    "startColorAlpha",
    "startColorVarianceRed",
    "startColorVarianceGreen",
    "startColorVarianceBlue",
    "startColorVarianceAlpha",
    "finishColorRed",
    "finishColorGreen",
    "finishColorBlue",
    "finishColorAlpha",
    "finishColorVarianceRed",
    "finishColorVarianceGreen",
    "finishColorVarianceBlue",
    "finishColorVarianceAlpha",
    "startParticleSize",
    "startParticleSizeVariance",
    "finishParticleSize",
    "finishParticleSizeVariance",
    "maxRadius",
    "maxRadiusVariance",
    "minRadius",
    "minRadiusVariance",
    "rotatePerSecond",
    "rotatePerSecondVariance",
    "rotationStart",
    "rotationStartVariance",
    "rotationEnd",
    "rotationEndVariance",
    "speed",
    "speedVariance",
    "emissionRateInParticlesPerSeconds",
    "radialAcceleration",
    "radialAccelVariance",
    "tangentialAcceleration",
    "tangentialAccelVariance",
    "sourcePositionVariancex",
    "sourcePositionVariancey",
    "angle",
    "angleVariance",
    "particleLifespan",
    "particleLifespanVariance",
    "duration",
    "maxParticles",
    "start",
    "stop",
    "pause",
    "state",
};

// Names just the positions that need a case of their own or bound the number range. Positions 35
// and 44 lie inside that range, so they are read like any other number, but are singled out when
// written.
enum Key
{
    kAbsolutePosition = 0,
    kFirstNumber = 1,
    kEmissionRate = 35,
    kParticleLifespan = 44,
    kDuration = 46,
    kMaxParticles = 47,
    kStart,
    kStop,
    kPause,
    kState,
    kNumKeys
};
// Catches a string added or removed without its enumerator, but not two strings that changed
// places.
static_assert(sizeof(kKeys) / sizeof(kKeys[0]) == kNumKeys, "52 keys");

const StringHash& Hash(lua_State* L)
{
    // Built on the first call and reused afterwards, so a property access costs a lookup and not a
    // rebuild.
    static const StringHash sHash(LuaContext::GetAllocator(L), kKeys, kNumKeys, kNumKeys, 0, 1,
                                  __FILE__, __LINE__);
    return sHash;
}

EmitterObject* Self(lua_State* L)
{
    // A script can pass another object as the first argument, as in emitter.start(other). The kind
    // test has to come before the static_cast, which checks nothing itself; a null result makes
    // the three methods below do nothing.
    DisplayObject* object = DisplayObjectProxyVTable::GetObject(L, 1);
    if (!object || !object->ProxyVTable().IsKindOf(EmitterObjectProxyVTable::Constant()))
    {
        return nullptr;
    }
    return static_cast<EmitterObject*>(object);
}

int Start(lua_State* L)
{
    if (EmitterObject* emitter = Self(L))
    {
        emitter->Start();
    }
    return 0;
}

int Stop(lua_State* L)
{
    if (EmitterObject* emitter = Self(L))
    {
        emitter->Stop();
    }
    return 0;
}

int Pause(lua_State* L)
{
    if (EmitterObject* emitter = Self(L))
    {
        emitter->Pause();
    }
    return 0;
}

} // namespace EmitterObjectProxyVTableLocal
} // namespace

const EmitterObjectProxyVTable& EmitterObjectProxyVTable::Constant()
{
    static const EmitterObjectProxyVTable sTable;
    return sTable;
}

const LuaProxyVTable& EmitterObjectProxyVTable::Parent() const
{
    return DisplayObjectProxyVTable::Constant();
}

int EmitterObjectProxyVTable::ValueForKey(lua_State* L, const LuaProxyable& object,
                                          const char* key) const
{
    using namespace EmitterObjectProxyVTableLocal;
    if (!key)
    {
        return 0;
    }
    // Reading validates the reference group, so the table of a group that
    // is gone is never pushed.
    EmitterObject& emitter = const_cast<EmitterObject&>(static_cast<const EmitterObject&>(object));
    const int index = Hash(L).Lookup(key);
    switch (index)
    {
    case kAbsolutePosition:
        // A group that is no longer an ancestor turns into world-fixed here, so the script then
        // reads true. This can change the emitter, hence the const_cast above.
        emitter.ValidateReferenceGroup();
        if (GroupObject* group = emitter.GetReferenceGroup())
        {
            DisplayObjectProxyVTable::PushObject(L, *group);
        }
        else
        {
            lua_pushboolean(L, emitter.IsWorldFixed());
        }
        return 1;
    case kMaxParticles:
        lua_pushinteger(L, emitter.GetMaxParticles());
        return 1;
    case kStart:
        Lua::PushCachedFunction(L, &Start);
        return 1;
    case kStop:
        Lua::PushCachedFunction(L, &Stop);
        return 1;
    case kPause:
        Lua::PushCachedFunction(L, &Pause);
        return 1;
    case kState:
        lua_pushstring(L, EmitterObject::StringForState(emitter.GetState()));
        return 1;
    default:
        if (index >= kFirstNumber && index <= kDuration)
        {
            lua_pushnumber(L, *emitter.FindNumber(key));
            return 1;
        }
        break;
    }
    const int n = Parent().ValueForKey(L, object, key);
    // The parent has already pushed its own property list. It is copied into a std::string before
    // the pop, since Lua may collect a string that has left the stack, and the joined string takes
    // its place, so the count of one result still holds.
    if (n == 1 && std::strcmp(key, "_properties") == 0)
    {
        std::string own;
        DumpObjectProperties(*this, L, object, kKeys, kNumKeys, own);
        std::string parent = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        lua_pushfstring(L, "{ %s, %s }", own.c_str(), parent.c_str());
    }
    return n;
}

bool EmitterObjectProxyVTable::SetValueForKey(lua_State* L, LuaProxyable& object, const char* key,
                                              int valueIndex) const
{
    using namespace EmitterObjectProxyVTableLocal;
    if (!key)
    {
        return false;
    }
    EmitterObject& emitter = static_cast<EmitterObject&>(object);
    const int index = Hash(L).Lookup(key);
    switch (index)
    {
    case kAbsolutePosition:
    {
        // Only a table can stand for a group. Anything else, including a display object that is no
        // group, is judged by Lua truth: nil and false give false, while 0, a string or a table
        // give true and make the positions world-fixed.
        DisplayObject* target = lua_istable(L, valueIndex)
                                    ? DisplayObjectProxyVTable::GetObject(L, valueIndex)
                                    : nullptr;
        GroupObject* group = target ? target->AsGroupObject() : nullptr;
        if (group)
        {
            // On refusal the reference has already become world-fixed, and the assignment still
            // counts as handled.
            if (!emitter.SetReferenceGroup(group))
            {
                KorvelLuaWarning(L,
                                 "if '%s' of Emitter Object is set to group object, it has to "
                                 "be one of it's parents",
                                 key);
            }
        }
        else
        {
            emitter.SetWorldFixed(lua_toboolean(L, valueIndex) != 0);
        }
        return true;
    }
    // A value that ToPropertyNumber turns down leaves the emitter unchanged, yet true is returned
    // so that the parent is not asked about the key.
    case kEmissionRate:
    case kParticleLifespan:
    {
        float value = 0.f;
        if (ToPropertyNumber(L, valueIndex, key, value))
        {
            if (index == kEmissionRate)
                emitter.SetEmissionRate(value);
            else
                emitter.SetParticleLifespan(value);
        }
        return true;
    }
    // Assignments to these keys are swallowed: the value is dropped, and true keeps the key from
    // reaching the parent.
    case kMaxParticles:
    case kStart:
    case kStop:
    case kPause:
    case kState:
        return true;
    default:
        if (index >= kFirstNumber && index <= kDuration)
        {
            float value = 0.f;
            if (ToPropertyNumber(L, valueIndex, key, value))
            {
                *emitter.FindNumber(key) = value;
            }
            return true;
        }
        break;
    }
    return Parent().SetValueForKey(L, object, key, valueIndex);
}

const char* const* EmitterObjectProxyVTable::Keys(std::uint32_t& count) const
{
    count = EmitterObjectProxyVTableLocal::kNumKeys;
    return EmitterObjectProxyVTableLocal::kKeys;
}

} // namespace Qel
