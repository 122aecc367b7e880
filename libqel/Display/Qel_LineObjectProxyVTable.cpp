/*
 * Answers Lua reads and writes on line objects by property name. A key goes through one shared
 * hash to a number, and a switch on that number either touches the LineObject directly or pushes a
 * cached C function. Those functions receive the object again as argument 1, so they find and
 * check it through Self before acting. Names that a switch does not handle go on to the
 * DisplayObject table, the parent. The name list and the enum share one order, which lookup,
 * listing and the "_properties" dump all depend on.
 */
#include "Qel_LineObjectProxyVTable.hpp"

#include "Qel_GeometryExtensionAdapter.hpp"
#include "Qel_LineObject.hpp"
#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibDisplay.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_LuaPaintReader.hpp"
#include "Qel_OpenPath.hpp"
#include "Qel_Paint.hpp"
#include "Qel_ShapePaintProxy.hpp"
#include "Qel_StringHash.hpp"

#include <lua.hpp>

#include <cstring>
#include <string>

namespace Qel
{

namespace
{
namespace LineObjectProxyVTableLocal
{

// '#' keys answer but stay out of "_properties".
const char* const kKeys[] = {"setColor#",         "setStrokeColor",
                             "setStroke",         "append",
                             "blendMode",         "width#",
                             "strokeWidth",       "stroke",
                             "anchorSegments",    "setStrokeVertexColor",
                             "strokeVertexCount", "extendedData",
                             "strokeExtension"};

// Each value is the position of its name in kKeys, so a new key goes into both lists at the same
// place, before kNumKeys. A name added to one list alone would shift the later cases onto the
// wrong properties.
enum Key
{
    kSetColor = 0,
    kSetStrokeColor,
    kSetStroke,
    kAppend,
    kBlendMode,
    kWidth,
    kStrokeWidth,
    kStroke,
    kAnchorSegments,
    kSetStrokeVertexColor,
    kStrokeVertexCount,
    kExtendedData,
    kStrokeExtension,
    kNumKeys
};

// Built on the first call with that state's allocator and reused afterwards, whatever state is
// passed in. A name that is not in the list ends in the default branch of both switches.
const StringHash& Hash(lua_State* L)
{
    static const StringHash sHash(LuaContext::GetAllocator(L), kKeys, kNumKeys, kNumKeys, 0, 1,
                                  __FILE__, __LINE__);
    return sHash;
}

// The LineObject of argument 1 for methods; null (nothing to do) when gone, or
// when the method was handed an object of another kind.
LineObject* Self(lua_State* L)
{
    DisplayObject* object = DisplayObjectProxyVTable::GetObject(L, 1);
    // A script can fetch a method from a line and call it with another object, so the kind is
    // tested before the static_cast, which checks nothing itself.
    if (!object || !object->ProxyVTable().IsKindOf(LineObjectProxyVTable::Constant()))
    {
        return nullptr;
    }
    return static_cast<LineObject*>(object);
}

// Decided by the object's own flag, not by the display's current defaults: true means colour
// arguments are bytes, false means fractions from 0 to 1.
bool UsesByteColors(const DisplayObject& object)
{
    return object.IsProperty(DisplayObject::kIsV1Compatibility);
}

int SetStrokeColor(lua_State* L)
{
    LineObject* line = Self(L);
    if (!line)
    {
        return 0;
    }
    const bool bytes = UsesByteColors(*line);
    // An existing stroke keeps its paint and is recoloured; a line without one gets a new plain
    // colour paint.
    if (line->GetStroke())
    {
        line->SetStrokeColor(LuaLibDisplay::ReadColor(L, 2, bytes));
    }
    else
    {
        line->SetStroke(LuaPaintReader::NewColorPaint(L, 2, bytes));
    }
    return 0;
}

int SetStroke(lua_State* L)
{
    if (LineObject* line = Self(L))
    {
        line->SetStroke(LuaPaintReader::LuaToPaint(L, 2));
    }
    return 0;
}

// Takes x, y pairs after the object: append(10, 20, 30, 40, 50) adds (10, 20) and (30, 40).
int Append(lua_State* L)
{
    LineObject* line = Self(L);
    if (!line)
    {
        return 0;
    }
    // Pairs while two values remain; a trailing odd value is ignored.
    const int top = lua_gettop(L);
    for (int i = 2; i + 1 <= top; i += 2)
    {
        const float x = float(luaL_checknumber(L, i));
        const float y = float(luaL_checknumber(L, i + 1));
        line->Append(x, y);
    }
    // The count is taken after the last pair, so the extension data is resized once for the whole
    // call. A negative count becomes 0, since the unsigned cast would turn it into a huge size.
    const std::int32_t count = line->GetPath().GetStrokeVertexCount();
    GeometryExtensionAdapter::Resize(line->GetPath().GetStrokeGeometry(),
                                     std::uint32_t(count > 0 ? count : 0));
    return 0;
}

int SetStrokeVertexColor(lua_State* L)
{
    LineObject* line = Self(L);
    if (!line)
    {
        return 0;
    }
    // 1-based in Lua; anything outside the vertex range finds no vertex.
    const lua_Integer position = Qel::LuaNumber::ToInt64(Qel::LuaNumber::CheckFinite(L, 2));
    // Position 1 becomes index 0, while 0 or -3 becomes -1. The upper bound keeps the narrowing to
    // int in range.
    const int index = position >= 1 && position <= 0x7FFFFFFF ? int(position - 1) : -1;
    const std::uint32_t color = LuaLibDisplay::ReadColor(L, 3, UsesByteColors(*line));
    // A line without a stroke first gets an opaque white paint, even when the index then matches
    // no vertex.
    if (!line->GetStroke())
    {
        line->SetStroke(LuaPaintReader::NewColorPaint(L, 0xFFFFFFFFu));
    }
    // Redraw is requested only when the path reports that it took the colour.
    if (line->GetPath().SetStrokeVertexColor(index, color))
    {
        line->Invalidate(
            std::uint32_t(DisplayObject::kGeometryFlag | DisplayObject::kTransformFlag));
    }
    return 0;
}

// Unchecked cast: it relies on this table being used with line objects alone.
LineObject& AsLine(LuaProxyable& object)
{
    return static_cast<LineObject&>(object);
}

const LineObject& AsLine(const LuaProxyable& object)
{
    return static_cast<const LineObject&>(object);
}

} // namespace LineObjectProxyVTableLocal
} // namespace

const LineObjectProxyVTable& LineObjectProxyVTable::Constant()
{
    static const LineObjectProxyVTable sTable;
    return sTable;
}

const LuaProxyVTable& LineObjectProxyVTable::Parent() const
{
    return DisplayObjectProxyVTable::Constant();
}

// Returns how many values were pushed, 0 meaning that the key gave nothing.
int LineObjectProxyVTable::ValueForKey(lua_State* L, const LuaProxyable& object,
                                       const char* key) const
{
    using namespace LineObjectProxyVTableLocal;
    if (!key)
    {
        return 0;
    }
    const LineObject& line = AsLine(object);
    switch (Hash(L).Lookup(key))
    {
    case kSetColor:
    case kSetStrokeColor:
        Lua::PushCachedFunction(L, &SetStrokeColor);
        return 1;
    case kSetStroke:
        Lua::PushCachedFunction(L, &SetStroke);
        return 1;
    case kAppend:
        Lua::PushCachedFunction(L, &Append);
        return 1;
    case kBlendMode:
        lua_pushstring(L, RenderTypes::StringForBlendType(line.GetBlend()));
        return 1;
    case kWidth:
    case kStrokeWidth:
        lua_pushnumber(L, line.GetStrokeWidth());
        return 1;
    case kStroke:
        if (Paint* stroke = line.GetPath().GetStroke())
        {
            ShapePaintProxy::Push(L, *stroke, line.GetPath().StrokeProxySlot());
        }
        else
        {
            lua_pushnil(L);
        }
        return 1;
    case kAnchorSegments:
        lua_pushboolean(L, line.GetAnchorSegments());
        return 1;
    case kSetStrokeVertexColor:
        Lua::PushCachedFunction(L, &SetStrokeVertexColor);
        return 1;
    case kStrokeVertexCount:
        lua_pushinteger(L, line.GetPath().GetStrokeVertexCount());
        return 1;
    case kExtendedData:
        GeometryExtensionAdapter::Push(L, const_cast<LineObject&>(line),
                                       line.GetPath().GetStrokeGeometry(), false);
        return 1;
    default:
        break;
    }
    const int n = Parent().ValueForKey(L, object, key);
    // The parent has left its own dump string on the stack; it is replaced by one string that
    // joins both, so the count stays 1. The text is copied before the pop because Lua may collect
    // a string that is no longer on the stack.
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

// Returning true means the key was dealt with, even if the value was refused, and keeps it from
// reaching the parent.
bool LineObjectProxyVTable::SetValueForKey(lua_State* L, LuaProxyable& object, const char* key,
                                           int valueIndex) const
{
    using namespace LineObjectProxyVTableLocal;
    if (!key)
    {
        return false;
    }
    LineObject& line = AsLine(object);
    switch (Hash(L).Lookup(key))
    {
    case kSetColor:
    case kSetStrokeColor:
    case kSetStroke:
    case kAppend:
    case kSetStrokeVertexColor:
    case kStrokeVertexCount:
        return true; // methods and counts are not assignable
    case kBlendMode:
        line.SetBlend(RenderTypes::BlendTypeForString(lua_tostring(L, valueIndex)));
        return true;
    case kWidth:
    case kStrokeWidth:
    {
        float width = 0.f;
        // A value that ToPropertyNumber turns down leaves the width as it was.
        if (ToPropertyNumber(L, valueIndex, key, width))
        {
            line.SetStrokeWidth(width);
        }
        return true;
    }
    case kStroke:
        line.SetStroke(LuaPaintReader::LuaToPaint(L, valueIndex));
        return true;
    case kAnchorSegments:
        line.SetAnchorSegments(lua_toboolean(L, valueIndex) != 0);
        return true;
    case kStrokeExtension:
    {
        // Here "strokeExtension" can be assigned, while the read switch has no case for it and
        // asks the parent.
        const std::int32_t count = line.GetPath().GetStrokeVertexCount();
        GeometryExtensionAdapter::Attach(L, line, line.GetPath().GetStrokeGeometry(), false,
                                         std::uint32_t(count > 0 ? count : 0), valueIndex, "Line");
        return true;
    }
    default:
        return Parent().SetValueForKey(L, object, key, valueIndex);
    }
}

const char* const* LineObjectProxyVTable::Keys(std::uint32_t& count) const
{
    count = LineObjectProxyVTableLocal::kNumKeys;
    return LineObjectProxyVTableLocal::kKeys;
}

} // namespace Qel
