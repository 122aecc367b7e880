/*
 * Answers Lua reads, writes and method calls on display objects, groups and the stage. Each table
 * looks a key up among its own names and hands what it does not know to the table it derives from:
 * stage to group, group to display object. Reads return the number of values pushed, so 0 means an
 * unknown key; writes return whether the key was taken. Methods are plain functions that fetch
 * their object again from argument 1, because a script may keep the function longer than the
 * object. Insertion and removal meet in InsertChild and RemoveChild, which move objects between
 * groups and the orphanage and tell the object in a fixed order.
 */
#include "Qel_DisplayObjectProxyVTable.hpp"

#include "KorvelLua.h"

#include "Qel_BitmapMask.hpp"

#include "Qel_Display.hpp"
#include "Qel_DisplayDefaults.hpp"
#include "Qel_DisplayObject.hpp"
#include "Qel_GroupObject.hpp"
#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_LuaProxy.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_MPlatformDevice.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_Scene.hpp"
#include "Qel_ShapeObjectProxyVTable.hpp"
#include "Qel_SpriteObjectProxyVTable.hpp"
#include "Qel_StageObject.hpp"
#include "Qel_StringHash.hpp"

#include <lua.hpp>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace Qel
{

namespace
{
namespace DisplayObjectProxyVTableLocal
{

// Null when the state has no runtime, so callers test the result before they compare stages or
// read defaults.
Display* GetDisplay(lua_State* L)
{
    Runtime* runtime = LuaContext::GetRuntime(L);
    return runtime ? &runtime->GetDisplay() : nullptr;
}

// Unchecked downcast: these tables may only be attached to proxies whose object is a
// DisplayObject.
DisplayObject& AsObject(LuaProxyable& object)
{
    return static_cast<DisplayObject&>(object);
}

const DisplayObject& AsObject(const LuaProxyable& object)
{
    return static_cast<const DisplayObject&>(object);
}

// Object of argument 1 for methods: null (and nothing to do) when gone.
DisplayObject* Self(lua_State* L)
{
    return DisplayObjectProxyVTable::GetObject(L, 1);
}

// The walk starts at the parent, so the object's own root flag does not count. A root ancestor
// answers true without a display; otherwise the object's stage must be the one the display shows
// now.
bool IsUnderCurrentStageOrRoot(lua_State* L, const DisplayObject& o)
{
    for (const DisplayObject* p = o.GetParent(); p; p = p->GetParent())
    {
        if (p->IsRoot())
        {
            return true;
        }
    }
    Display* display = GetDisplay(L);
    return display && o.GetStage() == &display->GetStage();
}

// Leaves one new table on the stack. An empty rectangle is written as four zeros, so scripts don't
// see whatever limits an empty Rect holds.
void PushBounds(lua_State* L, const Rect& bounds)
{
    const bool empty = bounds.IsEmpty();
    lua_createtable(L, 0, 4);
    lua_pushnumber(L, empty ? 0.0 : bounds.xMin);
    lua_setfield(L, -2, "xMin");
    lua_pushnumber(L, empty ? 0.0 : bounds.yMin);
    lua_setfield(L, -2, "yMin");
    lua_pushnumber(L, empty ? 0.0 : bounds.xMax);
    lua_setfield(L, -2, "xMax");
    lua_pushnumber(L, empty ? 0.0 : bounds.yMax);
    lua_setfield(L, -2, "yMax");
}

// --- display-object methods ---

int Translate(lua_State* L)
{
    if (DisplayObject* o = Self(L))
    {
        float d[2];
        // The two numbers after the name are the stack index of the first argument and how many to
        // read; index 1 is the object itself. When the conversion fails the object stays
        // untouched.
        if (LuaProxyVTable::ToMethodNumbers(L, "object:translate()", 2, 2, d))
        {
            o->Translate(d[0], d[1]);
        }
    }
    return 0;
}

int Scale(lua_State* L)
{
    if (DisplayObject* o = Self(L))
    {
        float s[2];
        if (LuaProxyVTable::ToMethodNumbers(L, "object:scale()", 2, 2, s))
        {
            o->Scale(s[0], s[1], false);
        }
    }
    return 0;
}

int Rotate(lua_State* L)
{
    if (DisplayObject* o = Self(L))
    {
        float degrees = 0.f;
        if (LuaProxyVTable::ToMethodNumbers(L, "object:rotate()", 2, 1, &degrees))
        {
            o->Rotate(degrees);
        }
    }
    return 0;
}

// A vanished object returns no value, while one without a stage, a root or a parentless object
// returns nil. Any stage will do here, unlike the "parent" property, which also asks for the
// current stage or a root ancestor.
int GetParent(lua_State* L)
{
    DisplayObject* o = Self(L);
    if (!o)
    {
        return 0;
    }
    if (o->GetStage() && !o->IsRoot() && o->GetParent())
    {
        DisplayObjectProxyVTable::PushObject(L, *o->GetParent());
    }
    else
    {
        lua_pushnil(L);
    }
    return 1;
}

int SetReferencePoint(lua_State* L)
{
    DisplayObject* o = Self(L);
    if (!o)
    {
        return 0;
    }
    // Outside compatibility mode 1 this is a script error; luaL_error jumps out, so nothing below
    // runs.
    if (!o->IsProperty(DisplayObject::kIsV1Compatibility))
    {
        return luaL_error(L, "ERROR: object:setReferencePoint() is only available in "
                             "graphicsCompatibility 1.0 mode. Use anchor points instead.");
    }
    const bool given = !lua_isnoneornil(L, 2);
    if (given)
    {
        // Index 0, the centre, also serves an argument that is neither nil nor one of the known
        // constants.
        int index = 0;
        if (lua_islightuserdata(L, 2))
        {
            lua_getglobal(L, "display");
            // The position in this list is the index handed to the object, so the order matters:
            // BottomRightReferencePoint is entry 5 and is passed as 5.
            static const char* const kNames[] = {
                "CenterReferencePoint",       "TopLeftReferencePoint",
                "TopCenterReferencePoint",    "TopRightReferencePoint",
                "CenterRightReferencePoint",  "BottomRightReferencePoint",
                "BottomCenterReferencePoint", "BottomLeftReferencePoint",
                "CenterLeftReferencePoint"};
            if (lua_istable(L, -1))
            {
                for (int i = 0; i < 9; ++i)
                {
                    lua_getfield(L, -1, kNames[i]);
                    // The constants are light userdata, so comparing the pointers identifies them.
                    // Reading them from the global "display" table keeps their values out of this
                    // code; if a script replaced that table by something else, the loop is skipped
                    // and the index stays 0.
                    const bool match = lua_touserdata(L, -1) == lua_touserdata(L, 2);
                    lua_pop(L, 1);
                    if (match)
                    {
                        index = i;
                        break;
                    }
                }
            }
            lua_pop(L, 1);
        }
        // The engine's numbering puts TopLeft at 1 and CenterLeft at 8 too.
        o->SetReferencePoint(index);
    }
    else
    {
        o->ResetReferencePoint();
    }
    // A group with a reference point anchors its children as well; passing nil turns both off
    // again.
    if (o->AsGroupObject())
    {
        o->SetAnchorChildren(given);
    }
    return 0;
}

// A vanished object gives nil, so a second removeSelf is harmless to the script, while a root or a
// parentless object gives no value at all. Otherwise the index of the object in its parent goes to
// the same routine that group:remove() uses.
int RemoveSelf(lua_State* L)
{
    if (!lua_istable(L, 1))
    {
        DisplayObjectProxyVTable::GetObject(L, 1); // raises the table-expected error
    }
    DisplayObject* o = Self(L);
    if (!o)
    {
        lua_pushnil(L);
        return 1;
    }
    GroupObject* parent = o->GetParent();
    if (o->IsRoot() || !parent)
    {
        return 0;
    }
    return GroupObjectProxyVTable::RemoveChild(L, *parent, parent->Find(o));
}

int LocalToContent(lua_State* L)
{
    DisplayObject* o = Self(L);
    if (!o)
    {
        return 0;
    }
    Vertex2 p = {LuaNumber::CheckFloat(L, 2), LuaNumber::CheckFloat(L, 3)};
    o->LocalToContent(p);
    lua_pushnumber(L, p.x);
    lua_pushnumber(L, p.y);
    return 2;
}

int ContentToLocal(lua_State* L)
{
    DisplayObject* o = Self(L);
    if (!o)
    {
        // With the object gone the point comes back unconverted: the results are the top two stack
        // values, which for object:contentToLocal(10, 20) are 10 and 20. With fewer than two
        // values on the stack, all of them are returned.
        const int n = lua_gettop(L);
        return n >= 2 ? 2 : n;
    }
    Vertex2 p = {LuaNumber::ToFloatArg(L, 2), LuaNumber::ToFloatArg(L, 3)};
    o->ContentToLocal(p);
    lua_pushnumber(L, p.x);
    lua_pushnumber(L, p.y);
    return 2;
}

// Reinserting into the same parent is what reorders: -1 asks for the end of the child list and 0,
// in ToBack, for its start. The false leaves the object's transform as it is. Roots and parentless
// objects are left alone.
int ToFront(lua_State* L)
{
    DisplayObject* o = Self(L);
    if (o && !o->IsRoot() && o->GetParent())
    {
        o->GetParent()->Insert(-1, o, false);
    }
    return 0;
}

int ToBack(lua_State* L)
{
    DisplayObject* o = Self(L);
    if (o && !o->IsRoot() && o->GetParent())
    {
        o->GetParent()->Insert(0, o, false);
    }
    return 0;
}

// maskX, maskY, maskScaleX, maskScaleY, maskRotation in key order.
int MaskPropertyKind(int offset)
{
    static const int kKinds[] = {Transform::kOriginX, Transform::kOriginY, Transform::kScaleX,
                                 Transform::kScaleY, Transform::kRotation};
    // No range check: callers pass 0 to 4 by subtracting the maskX entry of their enum, so the
    // five mask keys must stay adjacent and in this order in both the read and the write list.
    return kKinds[offset];
}

int SetMask(lua_State* L)
{
    DisplayObject* o = Self(L);
    if (!o)
    {
        return 0;
    }
    // Stays null for nil and for anything else that is not full userdata, and a null mask removes
    // the current one.
    BitmapMask* mask = nullptr;
    if (lua_isuserdata(L, 2) && !lua_islightuserdata(L, 2))
    {
        const FilePath& path = FilePath::Check(L, 2);
        mask = BitmapMask::Create(*LuaContext::GetRuntime(L), path);
    }
    o->SetMask(LuaContext::GetAllocator(L), mask);
    return 0;
}

int SetHasListener(lua_State* L)
{
    DisplayObject* o = Self(L);
    // lua_type is strict here: a number is not taken as a name, although lua_tostring would
    // convert it.
    if (!o || lua_type(L, 2) != LUA_TSTRING)
    {
        return 0;
    }
    static const struct
    {
        const char* name;
        DisplayObject::ListenerBit bit;
    } kBits[] = {
        {"touch", DisplayObject::kTouchListener},       {"tap", DisplayObject::kTapListener},
        {"sprite", DisplayObject::kSpriteListener},     {"mouse", DisplayObject::kMouseListener},
        {"finalize", DisplayObject::kFinalizeListener},
    };
    const char* name = lua_tostring(L, 2);
    // Event names outside the table are ignored without an error, since only these five have a bit
    // in the listener mask. A missing third argument reads as false and clears the bit.
    for (const auto& b : kBits)
    {
        if (std::strcmp(name, b.name) == 0)
        {
            o->SetHasListener(b.bit, lua_toboolean(L, 3) != 0);
            break;
        }
    }
    return 0;
}

// The hash returns a position in this list and ValueForKey switches on it as a ReadKey, so a name
// added, removed or moved here needs the same change in the enum. The list is also what Keys()
// hands out and what the "_properties" dump walks.
const char* const kReadKeys[] = {
    "translate",
    "scale",
    "rotate",
    "getParent",
    "setReferencePoint",
    "removeSelf",
    "localToContent",
    "contentToLocal",
    "stageBounds#",
    "stageWidth#",
    "stageHeight#",
    "numChildren#",
    "length#",
    "isVisible",
    "isHitTestable",
    "alpha",
    "parent",
    "stage",
    "x",
    "y",
    "anchorX",
    "anchorY",
    "contentBounds",
    "contentWidth",
    "contentHeight",
    "toFront",
    "toBack",
    "setMask",
    "maskX",
    "maskY",
    "maskScaleX",
    "maskScaleY",
    "maskRotation",
    "isHitTestMasked",
    "_setHasListener",
};
constexpr std::uint32_t kReadCount = sizeof(kReadKeys) / sizeof(kReadKeys[0]);

// One entry per name in kReadKeys, in the same order, starting at 0.
enum ReadKey
{
    kTranslate,
    kScale,
    kRotate,
    kGetParent,
    kSetReferencePoint,
    kRemoveSelf,
    kLocalToContent,
    kContentToLocal,
    kStageBounds,
    kStageWidth,
    kStageHeight,
    kNumChildren,
    kLength,
    kIsVisible,
    kIsHitTestable,
    kAlpha,
    kParent,
    kStage,
    kX,
    kY,
    kAnchorX,
    kAnchorY,
    kContentBounds,
    kContentWidth,
    kContentHeight,
    kToFront,
    kToBack,
    kSetMask,
    kMaskX,
    kMaskY,
    kMaskScaleX,
    kMaskScaleY,
    kMaskRotation,
    kIsHitTestMasked,
    kSetHasListener,
};

// Numbered separately from the read keys: "isVisible" is 13 there and 0 here, so an index from one
// hash must not be used with the other's enum.
const char* const kWriteKeys[] = {
    "isVisible",  "isHitTestable", "alpha",        "parent",          "stage", "x",
    "y",          "anchorX",       "anchorY",      "stageBounds",     "maskX", "maskY",
    "maskScaleX", "maskScaleY",    "maskRotation", "isHitTestMasked",
};
constexpr std::uint32_t kWriteCount = sizeof(kWriteKeys) / sizeof(kWriteKeys[0]);

// One entry per name in kWriteKeys, in the same order.
enum WriteKey
{
    kWIsVisible,
    kWIsHitTestable,
    kWAlpha,
    kWParent,
    kWStage,
    kWX,
    kWY,
    kWAnchorX,
    kWAnchorY,
    kWStageBounds,
    kWMaskX,
    kWMaskY,
    kWMaskScaleX,
    kWMaskScaleY,
    kWMaskRotation,
    kWIsHitTestMasked,
};

// The index is cast straight to DisplayObject::GeometricProperty, so the order must follow that
// enum: "rotation" is entry 4 and kRotation is 4, and "stageWidth#" at 7 lands on kContentWidth.
// Names holding a '#' are left out of the "_properties" text.
const char* const kGeometricKeys[] = {"xOrigin#", "yOrigin#",    "xScale",
                                      "yScale",   "rotation",    "width",
                                      "height",   "stageWidth#", "stageHeight#"};
constexpr std::uint32_t kGeometricCount = sizeof(kGeometricKeys) / sizeof(kGeometricKeys[0]);

// Built on the first lookup with the allocator of the state that asked, then shared by all later
// callers, whichever state they pass. WriteHash, GeometricHash and GroupHash work the same way.
const StringHash& ReadHash(lua_State* L)
{
    static const StringHash sHash(LuaContext::GetAllocator(L), kReadKeys, kReadCount, kReadCount,
                                  33, 15, __FILE__, __LINE__);
    return sHash;
}

const StringHash& WriteHash(lua_State* L)
{
    static const StringHash sHash(LuaContext::GetAllocator(L), kWriteKeys, kWriteCount, kWriteCount,
                                  12, 6, __FILE__, __LINE__);
    return sHash;
}

const StringHash& GeometricHash(lua_State* L)
{
    static const StringHash sHash(LuaContext::GetAllocator(L), kGeometricKeys, kGeometricCount,
                                  kGeometricCount, 0, 1, __FILE__, __LINE__);
    return sHash;
}

// In graphics 1.0 mode with a reference point, x and y are those of the
// reference point rather than of the object's origin.
bool UsesReferencePoint(const DisplayObject& o)
{
    return o.IsProperty(DisplayObject::kIsV1Compatibility) &&
           o.IsProperty(DisplayObject::kIsReferencePointSet);
}

// Builds the "_properties" text: the geometric values first, then the keys dumped through the
// given table, then what an extensions delegate adds. There are no braces around it; the group and
// stage tables add theirs.
int PushProperties(lua_State* L, const LuaProxyVTable& table, const DisplayObject& o)
{
    std::string geometric;
    for (std::uint32_t i = 0; i < kGeometricCount; ++i)
    {
        if (std::strchr(kGeometricKeys[i], '#'))
        {
            continue;
        }
        char entry[128];
        // %g keeps six significant digits, so a width of 1234567 is printed as 1.23457e+06: good
        // for reading, not for restoring a value.
        std::snprintf(entry, sizeof(entry), "\"%s\": %g", kGeometricKeys[i],
                      static_cast<double>(o.GetGeometricProperty(
                          static_cast<DisplayObject::GeometricProperty>(i))));
        if (!geometric.empty())
        {
            geometric += ", ";
        }
        geometric += entry;
    }
    std::string dump;
    // The table passed in is the one the dump reads through, so a kind that overrides one of these
    // keys shows its own value.
    LuaProxyVTable::DumpObjectProperties(table, L, o, kReadKeys, kReadCount, dump);
    LuaProxy* proxy = o.GetProxy();
    if (proxy && proxy->GetExtensionsDelegate())
    {
        // The delegate may leave any number of values behind. Its text is copied into the dump
        // while it is still on the stack, then the stack is cut back to this height.
        const int top = lua_gettop(L);
        if (proxy->GetExtensionsDelegate()->ValueForKey(L, o, "_properties") == 1 &&
            lua_isstring(L, -1))
        {
            dump += ", ";
            dump += lua_tostring(L, -1);
        }
        lua_settop(L, top);
    }
    lua_pushfstring(L, "%s, %s", geometric.c_str(), dump.c_str());
    return 1;
}

} // namespace DisplayObjectProxyVTableLocal
} // namespace

// ---------------------------------------------------------------------------

const DisplayObjectProxyVTable& DisplayObjectProxyVTable::Constant()
{
    // One shared instance, created on first use. Its address serves as the identity of the kind:
    // SetPosition compares tables by pointer.
    static const DisplayObjectProxyVTable sTable;
    return sTable;
}

const LuaProxyVTable& DisplayObject::BaseProxyVTable()
{
    return DisplayObjectProxyVTable::Constant();
}

// The base of the chain names itself as its parent, so a walk up the tables has to stop where a
// table and its Parent() are the same.
const LuaProxyVTable& DisplayObjectProxyVTable::Parent() const
{
    return *this;
}

// The order matters: PushProxy has to come first, because GetProxy is used on the next line
// without a null test. Callers return the table left on top as their result.
void DisplayObjectProxyVTable::PushObject(lua_State* L, const DisplayObject& object)
{
    object.PushProxy(L);
    object.GetProxy()->PushTable(L);
}

// Null means the Lua table no longer has an object behind it; methods then do nothing or return
// nil.
DisplayObject* DisplayObjectProxyVTable::GetObject(lua_State* L, int index)
{
    LuaProxyable* p = LuaProxy::GetProxyable(L, index);
    return p ? static_cast<DisplayObject*>(p) : nullptr;
}

// Tries the hashed read keys, then the geometric names, then the underscore keys compared one by
// one. A result of 1 with nil on the stack is a known key without a value; 0 tells the caller the
// key is unknown here.
int DisplayObjectProxyVTable::ValueForKey(lua_State* L, const LuaProxyable& object,
                                          const char* key) const
{
    using namespace DisplayObjectProxyVTableLocal;
    // Number keys arrive as a null key. Only groups give them a meaning, and they handle them
    // before calling this.
    if (!key)
    {
        return 0;
    }
    const DisplayObject& o = AsObject(object);
    const int index = ReadHash(L).Lookup(key);
    switch (index)
    {
    case kTranslate:
        // Only the function is pushed; the object is not bound to it and comes in as argument 1
        // when the script makes the call.
        Lua::PushCachedFunction(L, &Translate);
        return 1;
    case kScale:
        Lua::PushCachedFunction(L, &Scale);
        return 1;
    case kRotate:
        Lua::PushCachedFunction(L, &Rotate);
        return 1;
    case kGetParent:
        Lua::PushCachedFunction(L, &GetParent);
        return 1;
    case kSetReferencePoint:
        Lua::PushCachedFunction(L, &SetReferencePoint);
        return 1;
    case kRemoveSelf:
        Lua::PushCachedFunction(L, &RemoveSelf);
        return 1;
    case kLocalToContent:
        Lua::PushCachedFunction(L, &LocalToContent);
        return 1;
    case kContentToLocal:
        Lua::PushCachedFunction(L, &ContentToLocal);
        return 1;
    case kToFront:
        Lua::PushCachedFunction(L, &ToFront);
        return 1;
    case kToBack:
        Lua::PushCachedFunction(L, &ToBack);
        return 1;
    case kSetMask:
        Lua::PushCachedFunction(L, &SetMask);
        return 1;
    case kSetHasListener:
        Lua::PushCachedFunction(L, &SetHasListener);
        return 1;
    case kStageBounds:
    case kContentBounds:
        PushBounds(L, o.GetStageBounds());
        return 1;
    case kStageWidth:
    case kContentWidth:
    case kStageHeight:
    case kContentHeight:
    {
        const Rect& bounds = o.GetStageBounds();
        // Stays 0 for empty bounds, so an empty group measures 0 by 0. The size is pushed as a
        // whole number, not as the fraction the bounds hold.
        float value = 0.f;
        if (bounds.NotEmpty())
        {
            value =
                (index == kStageWidth || index == kContentWidth) ? bounds.Width() : bounds.Height();
        }
        // Bounds of an object placed at NaN are NaN: they read as 0.
        lua_pushinteger(L, static_cast<lua_Integer>(LuaNumber::ToInt64(value)));
        return 1;
    }
    // The group table answers this key itself, so what reaches this case is an object without
    // children: the key is known and its value is nil.
    case kNumChildren:
        lua_pushnil(L);
        return 1;
    case kLength:
        lua_pushinteger(L, o.AsGroupObject() ? o.AsGroupObject()->NumChildren() : 0);
        return 1;
    case kIsVisible:
        lua_pushboolean(L, o.IsVisible());
        return 1;
    case kIsHitTestable:
        lua_pushboolean(L, o.IsHitTestable());
        return 1;
    case kAlpha:
        // Alpha is kept as a byte, so scripts read steps of 1/255: a stored 128 comes back as
        // about 0.502, not 0.5.
        lua_pushnumber(L, o.Alpha() / 255.0);
        return 1;
    case kParent:
        // Stricter than getParent(): an object under some other stage reads nil here although it
        // still has a parent.
        if (!o.IsRoot() && o.GetParent() && IsUnderCurrentStageOrRoot(L, o))
        {
            PushObject(L, *o.GetParent());
        }
        else
        {
            lua_pushnil(L);
        }
        return 1;
    case kStage:
    {
        Display* display = GetDisplay(L);
        StageObject* stage = o.GetStage();
        if (display && stage == &display->GetStage())
        {
            PushObject(L, *stage);
        }
        else
        {
            lua_pushnil(L);
        }
        return 1;
    }
    case kX:
    case kY:
    {
        float value =
            o.GetGeometricProperty(index == kX ? DisplayObject::kOriginX : DisplayObject::kOriginY);
        // Reading subtracts the anchor offset and writing adds it, so the two must stay mirror
        // images. With an origin of 100 and an offset of -50, x reads 150, and writing 150 gives
        // 150 - 50 = 100 again.
        if (UsesReferencePoint(o))
        {
            const Vertex2 offset = o.GetAnchorOffset();
            value -= index == kX ? offset.x : offset.y;
        }
        lua_pushnumber(L, value);
        return 1;
    }
    case kAnchorX:
        lua_pushnumber(L, o.GetAnchorX());
        return 1;
    case kAnchorY:
        lua_pushnumber(L, o.GetAnchorY());
        return 1;
    case kMaskX:
    case kMaskY:
    case kMaskScaleX:
    case kMaskScaleY:
    case kMaskRotation:
        lua_pushnumber(L, o.GetMaskGeometricProperty(MaskPropertyKind(index - kMaskX)));
        return 1;
    case kIsHitTestMasked:
        // The property is on by default, so the mask is tested too: without one the answer is
        // false.
        lua_pushboolean(L, o.GetMask() && o.IsProperty(DisplayObject::kIsHitTestMasked));
        return 1;
    default:
        break;
    }

    // Reached only when the read keys did not match, so a name listed in both, such as
    // "stageWidth#", gets the whole-number answer above.
    const int geometric = GeometricHash(L).Lookup(key);
    if (geometric >= 0)
    {
        lua_pushnumber(
            L, o.GetGeometricProperty(static_cast<DisplayObject::GeometricProperty>(geometric)));
        return 1;
    }
    if (std::strcmp(key, "_properties") == 0)
    {
        const LuaProxy* proxy = o.GetProxy();
        // The proxy's delegate is the table of the object's actual kind, while this code may be
        // running as the base of a derived table. Starting the dump from the delegate brings in
        // the derived values; without a proxy this table has to do.
        return PushProperties(L, proxy ? proxy->GetDelegate() : *this, o);
    }
    if (std::strcmp(key, "_type") == 0)
    {
        lua_pushstring(L, o.ClassName());
        return 1;
    }
    if (std::strcmp(key, "_defined") == 0)
    {
        o.PushDefinedPosition(L);
        return 1;
    }
    if (std::strcmp(key, "_lastChange") == 0)
    {
        o.PushLastChangePosition(L);
        return 1;
    }
    return 0;
}

// True means the key was taken, not that the value was accepted: a number refused by
// ToPropertyNumber leaves the old value but still counts as handled. The value's index must be the
// slot right above the key, as the number-key case relies on.
bool DisplayObjectProxyVTable::SetValueForKey(lua_State* L, LuaProxyable& object, const char* key,
                                              int valueIndex) const
{
    using namespace DisplayObjectProxyVTableLocal;
    if (!key)
    {
        return false;
    }
    DisplayObject& o = AsObject(object);
    bool handled = true;
    // Positions are written far more than anything else: no hashing for them.
    const bool isPosition = (key[0] == 'x' || key[0] == 'y') && key[1] == '\0';
    // The short-circuit also covers an empty key: key[1] is read only after key[0] has matched a
    // letter.
    const int index = isPosition ? (key[0] == 'x' ? kWX : kWY) : WriteHash(L).Lookup(key);
    switch (index)
    {
    case kWIsVisible:
        o.SetVisible(lua_toboolean(L, valueIndex) != 0);
        break;
    case kWIsHitTestable:
        o.SetHitTestable(lua_toboolean(L, valueIndex) != 0);
        break;
    case kWAlpha:
    {
        // A value that is not a number reads as 0 from lua_tonumber, so no error is raised here,
        // unlike for the anchors.
        o.SetAlpha(LuaNumber::UnitToByte(lua_tonumber(L, valueIndex)));
        break;
    }
    // Read-only keys: the write is swallowed and reported as handled, so the caller does not treat
    // the name as unknown.
    case kWParent:
    case kWStage:
    case kWStageBounds:
        break;
    case kWX:
    case kWY:
    {
        float value = 0.f;
        if (!ToPropertyNumber(L, valueIndex, key, value))
        {
            break;
        }
        const bool isX = index == kWX;
        if (UsesReferencePoint(o))
        {
            const Vertex2 offset = o.GetAnchorOffset();
            value += isX ? offset.x : offset.y;
        }
        o.SetGeometricProperty(isX ? DisplayObject::kOriginX : DisplayObject::kOriginY, value);
        break;
    }
    case kWAnchorX:
    case kWAnchorY:
    {
        // Both names have their axis letter at position 6: "anchor" fills 0 to 5.
        const bool isX = key[6] == 'X';
        // lua_type accepts real numbers only, so the string "0.5" raises the error although
        // lua_tonumber could convert it.
        if (lua_type(L, valueIndex) != LUA_TNUMBER)
        {
            luaL_error(L, isX ? "ERROR: o.anchorX can only be set to a number.\n"
                              : "ERROR: o.anchorY can only be set to a number.\n");
            return true;
        }
        float value = 0.f;
        if (!ToPropertyNumber(L, valueIndex, key, value))
        {
            break;
        }
        Display* display = GetDisplay(L);
        // Without a display the clamp is the default. Clamped, 1.5 is stored as 1 and -0.2 as 0; a
        // project that turns clamping off can place the anchor outside the object.
        if (!display || display->GetDefaults().IsAnchorClamped())
        {
            value = value < 0.f ? 0.f : (value > 1.f ? 1.f : value);
        }
        if (isX)
        {
            o.SetAnchorX(value);
        }
        else
        {
            o.SetAnchorY(value);
        }
        break;
    }
    case kWMaskX:
    case kWMaskY:
    case kWMaskScaleX:
    case kWMaskScaleY:
    case kWMaskRotation:
    {
        // Without a mask these change nothing; a value that is not a finite
        // number is refused and the old one kept.
        float value = 0.f;
        if (!ToPropertyNumber(L, valueIndex, key, value))
        {
            break;
        }
        o.SetMaskGeometricProperty(MaskPropertyKind(index - kWMaskX), value);
        break;
    }
    case kWIsHitTestMasked:
        o.SetHitTestMasked(lua_toboolean(L, valueIndex) != 0);
        break;
    default:
    {
        const int geometric = GeometricHash(L).Lookup(key);
        float value = 0.f;
        if (geometric >= 0)
        {
            if (ToPropertyNumber(L, valueIndex, key, value))
            {
                o.SetGeometricProperty(static_cast<DisplayObject::GeometricProperty>(geometric),
                                       value);
            }
        }
        else
        {
            // Number keys arrive converted to text: accepted, nothing stored.
            const int keyIndex = valueIndex - 1;
            // lua_isnumber also accepts text that reads as a number, so a key of "12" is swallowed
            // like 12. Any other unknown name gives false and is left to the caller.
            handled = lua_isnumber(L, keyIndex) != 0;
        }
        break;
    }
    }
    // Also recorded for read-only keys and refused numbers: the position tells which script line
    // last wrote to the object, whether or not anything changed.
    if (handled)
    {
        o.SetLastChangePosition(L);
    }
    return handled;
}

// Short way for x and y that skips the key text and the hash. Each false is returned before
// anything is changed, so the caller can still send the same write through SetValueForKey.
bool DisplayObjectProxyVTable::SetPosition(lua_State* L, LuaProxyable& object, bool isY,
                                           double value) const
{
    using namespace DisplayObjectProxyVTableLocal;
    // Kinds below these may handle "x" and "y" themselves.
    static const LuaProxyVTable* const sShortKinds[] = {
        &Constant(), &GroupObjectProxyVTable::Constant(), &ShapeObjectProxyVTable::Constant(),
        &SpriteObjectProxyVTable::Constant()};
    // Compared by address instead of by ancestry on purpose: a table derived from one of these may
    // treat "x" and "y" differently and has to go the long way.
    if (this != sShortKinds[0] && this != sShortKinds[1] && this != sShortKinds[2] &&
        this != sShortKinds[3])
    {
        return false;
    }
    DisplayObject& o = AsObject(object);
    float position = 0.f;
    // Three cases need the general route: a value that is not a finite float, a reference point
    // whose offset must be added, and an object with a physics extension.
    if (!LuaNumber::ToFiniteFloat(value, position) || UsesReferencePoint(o) || o.GetExtensions())
    {
        return false;
    }
    o.SetGeometricProperty(isY ? DisplayObject::kOriginY : DisplayObject::kOriginX, position);
    o.SetLastChangePosition(L);
    return true;
}

// ---------------------------------------------------------------------------

namespace
{
namespace DisplayObjectProxyVTableLocal
{

// A script can call the function with any object as argument 1, so the group is tested again here;
// for anything else the call does nothing.
int GroupInsert(lua_State* L)
{
    DisplayObject* o = Self(L);
    if (!o || !o->AsGroupObject())
    {
        return 0;
    }
    return GroupObjectProxyVTable::Insert(L, *o->AsGroupObject());
}

int GroupRemove(lua_State* L)
{
    DisplayObject* o = Self(L);
    if (!o || !o->AsGroupObject())
    {
        return 0;
    }
    return GroupObjectProxyVTable::Remove(L, *o->AsGroupObject());
}

// ValueForKey switches on the bare positions 0 to 3, and the count 4 is written out in GroupHash,
// in the "_properties" dump and in Keys(), so a new key has to be added in all of these.
const char* const kGroupKeys[] = {"insert", "remove", "numChildren", "anchorChildren"};

const StringHash& GroupHash(lua_State* L)
{
    static const StringHash sHash(LuaContext::GetAllocator(L), kGroupKeys, 4, 4, 0, 1, __FILE__,
                                  __LINE__);
    return sHash;
}

// Child n (1-based, truncated) of a group for a number key; 0 when none.
int PushChildForNumberKey(lua_State* L, const GroupObject& group)
{
    // The type is tested strictly, so a numeric string is not taken as a child index.
    if (lua_type(L, 2) != LUA_TNUMBER)
    {
        return 0;
    }
    // NaN, the infinities and anything out of range read nil.
    const double n = std::trunc(lua_tonumber(L, 2));
    // Written as a negated range so that NaN, which fails every comparison, is rejected too. It
    // also bounds the cast to int: 2.9 truncates to 2 and gives ChildAt(1), while 0.5 truncates to
    // 0 and gives nothing.
    if (!(n >= 1.0 && n <= group.NumChildren()))
    {
        return 0;
    }
    DisplayObjectProxyVTable::PushObject(L, group.ChildAt(static_cast<int>(n) - 1));
    return 1;
}

} // namespace DisplayObjectProxyVTableLocal
} // namespace

const GroupObjectProxyVTable& GroupObjectProxyVTable::Constant()
{
    static const GroupObjectProxyVTable sTable;
    return sTable;
}

const LuaProxyVTable& GroupObject::GroupProxyVTable()
{
    return GroupObjectProxyVTable::Constant();
}

const LuaProxyVTable& GroupObjectProxyVTable::Parent() const
{
    return DisplayObjectProxyVTable::Constant();
}

// The group's own keys come first, which is how "numChildren" gives a count here and nil on other
// objects. Everything else goes to the display-object table.
int GroupObjectProxyVTable::ValueForKey(lua_State* L, const LuaProxyable& object,
                                        const char* key) const
{
    using namespace DisplayObjectProxyVTableLocal;
    const GroupObject* group = AsObject(object).AsGroupObject();
    if (!group)
    {
        return 0;
    }
    // Number keys: index 2 holds the key in __index.
    if (!key)
    {
        return PushChildForNumberKey(L, *group);
    }
    switch (GroupHash(L).Lookup(key))
    {
    case 0:
        Lua::PushCachedFunction(L, &GroupInsert);
        return 1;
    case 1:
        Lua::PushCachedFunction(L, &GroupRemove);
        return 1;
    case 2:
        lua_pushinteger(L, group->NumChildren());
        return 1;
    case 3:
        lua_pushboolean(L, group->IsProperty(DisplayObject::kIsAnchorChildren));
        return 1;
    default:
        break;
    }
    const int n = DisplayObjectProxyVTable::ValueForKey(L, object, key);
    if (n == 1 && std::strcmp(key, "_properties") == 0)
    {
        std::string own;
        DumpObjectProperties(*this, L, object, kGroupKeys, 4, own);
        // Copied before the pop, because the pointer from lua_tostring is good only while the
        // string is held by Lua. The group's own keys are then put in front of the inherited text,
        // inside one pair of braces.
        std::string parent = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        lua_pushfstring(L, "{ %s, %s }", own.c_str(), parent.c_str());
    }
    return n;
}

bool GroupObjectProxyVTable::SetValueForKey(lua_State* L, LuaProxyable& object, const char* key,
                                            int valueIndex) const
{
    using namespace DisplayObjectProxyVTableLocal;
    if (key && std::strcmp(key, "anchorChildren") == 0)
    {
        AsObject(object).SetAnchorChildren(lua_toboolean(L, valueIndex) != 0);
        AsObject(object).SetLastChangePosition(L);
        return true;
    }
    return DisplayObjectProxyVTable::SetValueForKey(L, object, key, valueIndex);
}

// Takes insert(child, reset) and insert(index, child, reset), told apart by whether argument 2 is
// a number. For group:insert(2, child, true) the position is 1, the child sits at 3 and the flag
// at 4; without an index the position is the child count, the child sits at 2 and the flag at 3.
int GroupObjectProxyVTable::Insert(lua_State* L, GroupObject& group)
{
    // A NaN index counts as none (append); others saturate, so 2^31 appends.
    const int n =
        lua_isnumber(L, 2) ? LuaNumber::Clamp<int>(lua_tonumber(L, 2), INT_MIN + 1, INT_MAX, 0) : 0;
    int position;
    int childIndex;
    if (n != 0)
    {
        position = n - 1;
        childIndex = 3;
    }
    else
    {
        position = group.NumChildren();
        childIndex = 2;
    }
    const bool resetTransform = lua_toboolean(L, childIndex + 1) != 0;
    DisplayObject* child = DisplayObjectProxyVTable::GetObject(L, childIndex);
    if (!child)
    {
        return 0;
    }
    // Only a warning: the insertion goes on with the position as given. A position equal to the
    // child count is the append case, so index 4 in a group of three passes without one.
    if (position < 0 || position > group.NumChildren())
    {
        Lua::Warning(L, "group index %d out of range (should be 1 to %d)\n", position + 1,
                     group.NumChildren());
    }
    InsertChild(L, group, position, *child, resetTransform, childIndex);
    return 0;
}

// Every check comes before group.Insert, so a refused insertion leaves both groups as they were.
// True means inserted; a root gives false with a warning, and the other refusals raise a Lua error
// and do not return. The childIndex must be the stack slot of the child's Lua table.
bool GroupObjectProxyVTable::InsertChild(lua_State* L, GroupObject& group, int position,
                                         DisplayObject& object, bool resetTransform, int childIndex)
{
    using namespace DisplayObjectProxyVTableLocal;
    DisplayObject* child = &object;
    if (child == &group)
    {
        return luaL_error(L, "ERROR: attempt to insert display object into itself");
    }
    // Only a group with children can be an ancestor of this group.
    const GroupObject* childGroup = child->AsGroupObject();
    // Walks up from the target group looking for the child, since a group placed below itself
    // would make the tree a loop. Starting with null for a childless or non-group child skips the
    // walk altogether.
    for (const GroupObject* p = childGroup && childGroup->NumChildren() > 0 ? group.GetParent()
                                                                            : nullptr;
         p; p = p->GetParent())
    {
        if (p == child)
        {
            return luaL_error(L, "ERROR: attempt to insert display object into one of its own "
                                 "children");
        }
    }
    if (child->IsRoot())
    {
        Lua::Warning(L, "Insertion failed: display objects that are owned by offscreen resources "
                        "cannot be inserted into groups\n");
        return false;
    }
    if (!group.CanNest(*child))
    {
        return luaL_error(L,
                          "ERROR: attempt to insert display object: groups cannot be nested "
                          "more than %d levels deep",
                          GroupObject::kMaxNesting);
    }
    // Taken before the insertion, which gives the child a new parent; the orphanage test below
    // needs the old one.
    GroupObject* oldParent = child->GetParent();
    group.Insert(position, child, resetTransform);

    Display* display = GetDisplay(L);
    // Applies only to a removed object put back into a group that has a stage. A move between two
    // ordinary groups kept its table reference and needs none of this.
    if (oldParent && oldParent != &group && group.GetStage() && display &&
        oldParent == &display->GetOrphanage())
    {
        // Back from the orphanage before collection: the table is held again.
        if (LuaProxy* proxy = child->GetProxy())
        {
            lua_pushvalue(L, childIndex);
            proxy->AcquireTableRef(L);
            lua_pop(L, 1);
        }
        // Counterpart of DidMoveOffscreen in RemoveChild, called once the child is in its new
        // group.
        child->WillMoveOnscreen();
    }
    return true;
}

// Accepts the child's table or a 1-based index. Index 1 becomes 0; a missing argument, 0 and
// negative numbers become -1, for which RemoveChild returns nil.
int GroupObjectProxyVTable::Remove(lua_State* L, GroupObject& group)
{
    int index;
    if (lua_istable(L, 2))
    {
        DisplayObject* child = DisplayObjectProxyVTable::GetObject(L, 2);
        index = child ? group.Find(child) : -1;
    }
    else
    {
        // NaN and out-of-range indexes find nothing.
        index = LuaNumber::ToInt(lua_tonumber(L, 2), 0);
        index = index > 0 ? index - 1 : -1;
    }
    return RemoveChild(L, group, index);
}

// Shared by group:remove() and object:removeSelf(). Returns one value: the removed object's table,
// or nil when the index finds no child. The object is not destroyed here but handed to another
// group, from which a script can insert it again.
int GroupObjectProxyVTable::RemoveChild(lua_State* L, GroupObject& group, int index)
{
    using namespace DisplayObjectProxyVTableLocal;
    if (index < 0)
    {
        lua_pushnil(L);
        return 1;
    }
    // Fetched before the removal because the focus and, without a display, the orphanage are
    // reached through it. A group without a stage has been removed itself, which is an error for
    // the script.
    StageObject* stage = group.GetStage();
    if (!stage)
    {
        return luaL_error(L, "ERROR: attempt to remove an object that's already been removed "
                             "from the stage or whose parent/ancestor group has already been "
                             "removed");
    }
    DisplayObject* child = group.Remove(index);
    if (!child)
    {
        lua_pushnil(L);
        return 1;
    }
    // Must follow the removal and come before the script can see the child again, so that touches
    // are no longer sent to an object that has left.
    stage->ForgetFocus(child);
    child->DidRemove(L, &group);
    // Pushed before the child changes hands: the table stays reachable from the Lua stack during
    // the steps below and is the return value at the end.
    PushObject(L, *child);

    Display* display = GetDisplay(L);
    if (display)
    {
        // An object taken out while a hit event is being dispatched goes to the holding group
        // instead of the orphanage, which keeps it apart from the ordinary removed objects while
        // the dispatch still refers to it.
        StageObject& target = child->IsProperty(DisplayObject::kIsInHitDispatch)
                                  ? display->GetHoldingGroup()
                                  : display->GetOrphanage();
        target.Insert(-1, child, false);
    }
    else
    {
        stage->GetScene().Orphanage().Insert(-1, child, false);
    }
    // Comes last, when the child already sits in its new group.
    child->DidMoveOffscreen();
    return 1;
}

// ---------------------------------------------------------------------------

namespace
{
namespace DisplayObjectProxyVTableLocal
{

const char* const kStageKeys[] = {"setFocus"};

int StageSetFocus(lua_State* L)
{
    DisplayObject* self = Self(L);
    // The method read from the stage may be called on any object ("." in
    // place of ":"): only a stage has a focus.
    if (!self || !self->ProxyVTable().IsKindOf(StageObjectProxyVTable::Constant()))
    {
        return luaL_argerror(L, 1, "stage expected");
    }
    StageObject* stage = static_cast<StageObject*>(self->AsGroupObject());
    // Stays null for nil or any argument that is not a table; that null is what is then passed on
    // as the focus.
    DisplayObject* object = nullptr;
    if (lua_istable(L, 2))
    {
        object = DisplayObjectProxyVTable::GetObject(L, 2);
    }
    // The argument count separates setFocus(object) from setFocus(object, nil): the first sets one
    // focus for the stage, the second goes on with a null touch id.
    if (lua_gettop(L) < 3)
    {
        stage->SetFocus(object);
        return 0;
    }
    const void* touchId = lua_touserdata(L, 3);
    Runtime* runtime = LuaContext::GetRuntime(L);
    const bool multitouch =
        runtime && runtime->Platform().GetDevice().DoesNotify(MPlatformDevice::kMultitouchEvent);
    if (multitouch)
    {
        stage->SetFocus(object, touchId);
    }
    else
    {
        // Without multitouch there is one focus and the id serves only as a switch:
        // setFocus(object, id) gives it to the object, setFocus(object, nil) passes null.
        stage->SetFocus(touchId ? object : nullptr);
    }
    return 0;
}

} // namespace DisplayObjectProxyVTableLocal
} // namespace

const StageObjectProxyVTable& StageObjectProxyVTable::Constant()
{
    static const StageObjectProxyVTable sTable;
    return sTable;
}

const LuaProxyVTable& StageObject::StageProxyVTable()
{
    return StageObjectProxyVTable::Constant();
}

const LuaProxyVTable& StageObjectProxyVTable::Parent() const
{
    return GroupObjectProxyVTable::Constant();
}

// Adds "setFocus" to what a group answers. A null key is passed down, so stage[1] reads the first
// child as on any group.
int StageObjectProxyVTable::ValueForKey(lua_State* L, const LuaProxyable& object,
                                        const char* key) const
{
    using namespace DisplayObjectProxyVTableLocal;
    if (key && std::strcmp(key, "setFocus") == 0)
    {
        Lua::PushCachedFunction(L, &StageSetFocus);
        return 1;
    }
    const int n = GroupObjectProxyVTable::ValueForKey(L, object, key);
    if (n == 1 && key && std::strcmp(key, "_properties") == 0)
    {
        // The text is copied before it is popped, then wrapped once more, so the stage's dump has
        // the group's braces inside its own.
        std::string parent = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        lua_pushfstring(L, "{ %s }", parent.c_str());
    }
    return n;
}

// Lists the keys of this table alone; inherited names come from the tables up the Parent() chain.
// The array is static, so the caller must not free it.
const char* const* DisplayObjectProxyVTable::Keys(std::uint32_t& count) const
{
    count = DisplayObjectProxyVTableLocal::kReadCount;
    return DisplayObjectProxyVTableLocal::kReadKeys;
}

const char* const* GroupObjectProxyVTable::Keys(std::uint32_t& count) const
{
    count = 4;
    return DisplayObjectProxyVTableLocal::kGroupKeys;
}

const char* const* StageObjectProxyVTable::Keys(std::uint32_t& count) const
{
    count = 1;
    return DisplayObjectProxyVTableLocal::kStageKeys;
}

} // namespace Qel
