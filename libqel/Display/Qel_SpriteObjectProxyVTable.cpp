/*
 * Answers a script's reads and writes of sprite properties and passes keys it has no case for to
 * the shape table. One shared hash turns a key into an index, and a switch on that index reads the
 * sprite or pushes one of the C functions defined first. Those functions run later, when the
 * script calls the method, so they look the sprite up again from argument 1 and do nothing if
 * there is none. Frame indices count from 1 in Lua and from 0 in the sprite object, and they are
 * converted here in both directions.
 */
#include "Qel_SpriteObjectProxyVTable.hpp"

#include "KorvelLua.h"
#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_SpriteObject.hpp"
#include "Qel_StringHash.hpp"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <string>

namespace Qel
{

namespace
{
namespace SpriteObjectProxyVTableLocal
{

// The order must match Key below, because the result of the hash lookup is compared with those
// enum values. For instance "play" is at position 5, which is kPlay.
const char* const kKeys[] = {
    "timeScale", "frame", "numFrames",   "isPlaying", "sequence",
    "play",      "pause", "setSequence", "setFrame",  "useFrameForAnchors"};

enum Key
{
    kTimeScale = 0,
    kFrame,
    kNumFrames,
    kIsPlaying,
    kSequence,
    kPlay,
    kPause,
    kSetSequence,
    kSetFrame,
    kUseFrameForAnchors,
    kNumKeys
};

const double kMinTimeScale = 0.05;

const StringHash& Hash(lua_State* L)
{
    // Built on the first lookup with that state's allocator, then shared by later calls whichever
    // state makes them.
    static const StringHash sHash(LuaContext::GetAllocator(L), kKeys, kNumKeys, kNumKeys, 0, 1,
                                  __FILE__, __LINE__);
    return sHash;
}

// The sprite of argument 1; null when its object is gone or is no sprite.
SpriteObject* Self(lua_State* L)
{
    DisplayObject* object = DisplayObjectProxyVTable::GetObject(L, 1);
    // The kind is checked before the cast because a script can pass some other display object as
    // argument 1, as in sprite.play(other).
    if (!object || !object->ProxyVTable().IsKindOf(SpriteObjectProxyVTable::Constant()))
    {
        return nullptr;
    }
    return static_cast<SpriteObject*>(object);
}

int Play(lua_State* L)
{
    if (SpriteObject* sprite = Self(L))
    {
        sprite->Play();
    }
    return 0;
}

int Pause(lua_State* L)
{
    if (SpriteObject* sprite = Self(L))
    {
        sprite->Pause();
    }
    return 0;
}

int SetSequence(lua_State* L)
{
    if (SpriteObject* sprite = Self(L))
    {
        // The type test keeps numbers out, which lua_tostring would accept and convert in place on
        // the stack. Without a string the sprite gets null.
        sprite->SetSequence(lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr);
    }
    return 0;
}

// The 1-based index at argument 2 within 1..numFrames, with the method's
// warnings.
int ClampedIndex(lua_State* L, const SpriteObject& sprite, const char* method)
{
    // lua_tonumber gives 0 for a missing or non-numeric argument, so such a call ends in the first
    // branch with a warning and index 1.
    const lua_Integer value = Qel::LuaNumber::ToInt64(lua_tonumber(L, 2));
    const int n = sprite.GetNumFrames();
    if (value < 1)
    {
        KorvelLuaWarning(L, "sprite:%s() given invalid index (%d). Using index of 1 instead",
                         method, int(value));
        return 1;
    }
    // With 8 frames, an argument of 12 warns and gives 8. The message prints an int, so larger
    // values are shown as 0x7FFFFFFF.
    if (value > n)
    {
        KorvelLuaWarning(L, "sprite:%s() given invalid index (%d). Using index of %d instead",
                         method, value > 0x7FFFFFFF ? 0x7FFFFFFF : int(value), n);
        return n;
    }
    return int(value);
}

int SetFrame(lua_State* L)
{
    if (SpriteObject* sprite = Self(L))
    {
        sprite->SetFrame(ClampedIndex(L, *sprite, "setFrame") - 1);
    }
    return 0;
}

int UseFrameForAnchors(lua_State* L)
{
    if (SpriteObject* sprite = Self(L))
    {
        // Without an argument the current frame is taken. It is raised to 1-based so that the
        // subtraction below suits both branches: frame 3 becomes 4, then 3 again.
        const int index = lua_isnoneornil(L, 2) ? sprite->GetFrame() + 1
                                                : ClampedIndex(L, *sprite, "useFrameForAnchors");
        sprite->SetAnchorFrame(index - 1);
    }
    return 0;
}

} // namespace SpriteObjectProxyVTableLocal
} // namespace

const SpriteObjectProxyVTable& SpriteObjectProxyVTable::Constant()
{
    static const SpriteObjectProxyVTable sTable;
    return sTable;
}

const LuaProxyVTable& SpriteObjectProxyVTable::Parent() const
{
    return ShapeObjectProxyVTable::Constant();
}

// Returns how many values were pushed on the Lua stack, 0 for a null key. The cast to SpriteObject
// is unchecked, so object must be a sprite.
int SpriteObjectProxyVTable::ValueForKey(lua_State* L, const LuaProxyable& object,
                                         const char* key) const
{
    using namespace SpriteObjectProxyVTableLocal;
    if (!key)
    {
        return 0;
    }
    const SpriteObject& sprite = static_cast<const SpriteObject&>(object);
    switch (Hash(L).Lookup(key))
    {
    case kTimeScale:
        lua_pushnumber(L, sprite.GetTimeScale());
        return 1;
    case kFrame:
        lua_pushinteger(L, sprite.GetFrame() + 1);
        return 1;
    case kNumFrames:
        lua_pushinteger(L, sprite.GetNumFrames());
        return 1;
    case kIsPlaying:
        lua_pushboolean(L, sprite.IsPlaying());
        return 1;
    case kSequence:
        if (const char* name = sprite.GetSequenceName())
        {
            lua_pushstring(L, name);
        }
        else
        {
            lua_pushnil(L);
        }
        return 1;
    case kPlay:
        Lua::PushCachedFunction(L, &Play);
        return 1;
    case kPause:
        Lua::PushCachedFunction(L, &Pause);
        return 1;
    case kSetSequence:
        Lua::PushCachedFunction(L, &SetSequence);
        return 1;
    case kSetFrame:
        Lua::PushCachedFunction(L, &SetFrame);
        return 1;
    case kUseFrameForAnchors:
        Lua::PushCachedFunction(L, &UseFrameForAnchors);
        return 1;
    default:
        break;
    }
    // For "_properties" the parent leaves its own dump on top of the stack, and the sprite's keys
    // are joined to it below.
    const int n = Parent().ValueForKey(L, object, key);
    if (n == 1 && std::strcmp(key, "_properties") == 0)
    {
        std::string own;
        DumpObjectProperties(*this, L, object, kKeys, kNumKeys, own);
        // Copied before the pop, since Lua may collect the string once it is off the stack. The
        // joined text takes its place, so n still matches what was pushed.
        std::string parent = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        lua_pushfstring(L, "{ %s, %s }", own.c_str(), parent.c_str());
    }
    return n;
}

// True means the key was dealt with, even when the value was refused or ignored.
bool SpriteObjectProxyVTable::SetValueForKey(lua_State* L, LuaProxyable& object, const char* key,
                                             int valueIndex) const
{
    using namespace SpriteObjectProxyVTableLocal;
    if (!key)
    {
        return false;
    }
    SpriteObject& sprite = static_cast<SpriteObject&>(object);
    switch (Hash(L).Lookup(key))
    {
    case kTimeScale:
    {
        double scale = lua_tonumber(L, valueIndex);
        // The negated comparison also catches NaN, which becomes 0.05 like zero, negatives and
        // values lua_tonumber cannot convert. Positive infinity passes this test and is caught by
        // the next one, which keeps the old scale.
        if (!(scale >= kMinTimeScale))
        {
            KorvelLuaWarning(L, "sprite.timeScale must be >= %g. Using %g", kMinTimeScale,
                             kMinTimeScale);
            scale = kMinTimeScale;
        }
        else if (!std::isfinite(scale))
        {
            KorvelLuaWarning(L, "sprite.timeScale requires a finite number; the value is ignored");
            return true;
        }
        sprite.SetTimeScale(scale);
        return true;
    }
    case kFrame:
    case kNumFrames:
    case kIsPlaying:
    case kSequence:
        // These are read-only: the write is dropped without a warning, and true stops it here.
        // Method names have no case, so writing to them is left to the parent.
        return true;
    default:
        return Parent().SetValueForKey(L, object, key, valueIndex);
    }
}

// The count covers the sprite's own keys, not those of the parent table.
const char* const* SpriteObjectProxyVTable::Keys(std::uint32_t& count) const
{
    count = SpriteObjectProxyVTableLocal::kNumKeys;
    return SpriteObjectProxyVTableLocal::kKeys;
}

} // namespace Qel
