/*
 * Gives Lua scripts access to a snapshot's properties. A key is looked up in a hash over kKeys,
 * and the resulting index selects the case that reads or writes the SnapshotObject; keys not found
 * there go on to the shape table returned by Parent. Writing a property requests no render of the
 * groups: a script does that by calling the function it reads under "invalidate".
 */
#include "Qel_SnapshotObjectProxyVTable.hpp"

#include "Qel_GroupObject.hpp"
#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibDisplay.hpp"
#include "Qel_RenderTypes.hpp"
#include "Qel_SnapshotObject.hpp"
#include "Qel_StringHash.hpp"

#include <lua.hpp>

#include <cstring>
#include <string>

namespace Qel
{

namespace
{
namespace SnapshotObjectProxyVTableLocal
{

// The order must match the Key enum, because a name's index here is the value the switches test. A
// new key needs an entry at the same place in both, ahead of kNumKeys.
const char* const kKeys[] = {"group",        "invalidate", "textureFilter", "textureWrapX",
                             "textureWrapY", "clearColor", "canvas",        "canvasMode"};

enum Key
{
    kGroup = 0,
    kInvalidate,
    kTextureFilter,
    kTextureWrapX,
    kTextureWrapY,
    kClearColor,
    kCanvas,
    kCanvasMode,
    kNumKeys
};

const StringHash& Hash(lua_State* L)
{
    // Built once, on the first lookup, with the allocator of that call's Lua state, and shared by
    // later calls.
    static const StringHash sHash(LuaContext::GetAllocator(L), kKeys, kNumKeys, kNumKeys, 0, 1,
                                  __FILE__, __LINE__);
    return sHash;
}

SnapshotObject* Self(lua_State* L)
{
    DisplayObject* object = DisplayObjectProxyVTable::GetObject(L, 1);
    // Plugin snapshots answer through a table of their own over this one.
    if (!object || !object->ProxyVTable().IsKindOf(SnapshotObjectProxyVTable::Constant()))
    {
        return nullptr;
    }
    // The kind test above is what permits this cast; for other objects the caller gets null and
    // does nothing.
    return static_cast<SnapshotObject*>(object);
}

// snapshot:invalidate([kind]): "canvas" paints the canvas; anything else
// renders the group again.
int Invalidate(lua_State* L)
{
    if (SnapshotObject* snapshot = Self(L))
    {
        // The type is tested first because lua_tostring would also accept a number and convert it
        // in place. A non-string gives null, which selects the group.
        const char* kind = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
        snapshot->Invalidate(SnapshotObject::RenderTypeForString(kind));
    }
    return 0;
}

// The cast is unchecked: callers must pass a snapshot, the kind of object whose ProxyVTable
// returns this table.
const SnapshotObject& AsSnapshot(const LuaProxyable& object)
{
    return static_cast<const SnapshotObject&>(object);
}

} // namespace SnapshotObjectProxyVTableLocal
} // namespace

const SnapshotObjectProxyVTable& SnapshotObjectProxyVTable::Constant()
{
    static const SnapshotObjectProxyVTable sTable;
    return sTable;
}

const LuaProxyVTable& SnapshotObjectProxyVTable::Parent() const
{
    return ShapeObjectProxyVTable::Constant();
}

// Returns the number of values pushed, 0 for a null key.
int SnapshotObjectProxyVTable::ValueForKey(lua_State* L, const LuaProxyable& object,
                                           const char* key) const
{
    using namespace SnapshotObjectProxyVTableLocal;
    if (!key)
    {
        return 0;
    }
    const SnapshotObject& snapshot = AsSnapshot(object);
    switch (Hash(L).Lookup(key))
    {
    case kGroup:
        PushObject(L, snapshot.GetGroup());
        return 1;
    case kCanvas:
        PushObject(L, snapshot.GetCanvas());
        return 1;
    case kInvalidate:
        // Reading the key only pushes the function; the snapshot reaches it as argument 1 when the
        // script calls it with a colon.
        Lua::PushCachedFunction(L, &Invalidate);
        return 1;
    case kTextureFilter:
        lua_pushstring(L, RenderTypes::StringForTextureFilter(snapshot.GetTextureFilter()));
        return 1;
    case kTextureWrapX:
        lua_pushstring(L, RenderTypes::StringForTextureWrap(snapshot.GetTextureWrapX()));
        return 1;
    case kTextureWrapY:
        lua_pushstring(L, RenderTypes::StringForTextureWrap(snapshot.GetTextureWrapY()));
        return 1;
    case kClearColor:
        return LuaLibDisplay::PushColor(L, snapshot.GetClearColor(), false);
    case kCanvasMode:
        lua_pushstring(L, SnapshotObject::StringForCanvasMode(snapshot.GetCanvasMode()));
        return 1;
    default:
        break;
    }
    const int n = Parent().ValueForKey(L, object, key);
    // The parent has pushed its own property text. It is replaced by one string that joins both
    // lists, so the count of one pushed value still holds.
    if (n == 1 && std::strcmp(key, "_properties") == 0)
    {
        std::string own;
        DumpObjectProperties(*this, L, object, kKeys, kNumKeys, own);
        // Copied before the pop, since Lua may collect the string once it is off the stack.
        std::string parent = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        lua_pushfstring(L, "{ %s, %s }", own.c_str(), parent.c_str());
    }
    return n;
}

// True means the key was dealt with. Read-only keys also return true after their warning, so the
// parent is not asked about them.
bool SnapshotObjectProxyVTable::SetValueForKey(lua_State* L, LuaProxyable& object, const char* key,
                                               int valueIndex) const
{
    using namespace SnapshotObjectProxyVTableLocal;
    if (!key)
    {
        return false;
    }
    SnapshotObject& snapshot = const_cast<SnapshotObject&>(AsSnapshot(object));
    // Values that are not strings become null here, so setting canvasMode to a number, for
    // example, selects append.
    const char* text =
        lua_type(L, valueIndex) == LUA_TSTRING ? lua_tostring(L, valueIndex) : nullptr;
    switch (Hash(L).Lookup(key))
    {
    case kGroup:
    case kCanvas:
    case kInvalidate:
        Lua::Warning(L, "the '%s' property of snapshot objects is read-only\n", key);
        return true;
    case kTextureFilter:
        snapshot.SetTextureFilter(RenderTypes::TextureFilterForString(text));
        return true;
    case kTextureWrapX:
        snapshot.SetTextureWrapX(RenderTypes::TextureWrapForString(text));
        return true;
    case kTextureWrapY:
        snapshot.SetTextureWrapY(RenderTypes::TextureWrapForString(text));
        return true;
    case kClearColor:
    {
        // A value that is not a table, nil included, sets the colour to 0. The new colour reaches
        // the texture with the next group render, as Draw uses it only there.
        std::uint32_t color = 0;
        if (lua_istable(L, valueIndex))
        {
            LuaLibDisplay::ReadColorFromTable(L, valueIndex, color, false);
        }
        snapshot.SetClearColor(color);
        return true;
    }
    case kCanvasMode:
        snapshot.SetCanvasMode(SnapshotObject::CanvasModeForString(text));
        return true;
    default:
        return Parent().SetValueForKey(L, object, key, valueIndex);
    }
}

const char* const* SnapshotObjectProxyVTable::Keys(std::uint32_t& count) const
{
    // The count is the enum's last value, so it is right only while kKeys and Key have the same
    // length.
    count = SnapshotObjectProxyVTableLocal::kNumKeys;
    return SnapshotObjectProxyVTableLocal::kKeys;
}

} // namespace Qel
