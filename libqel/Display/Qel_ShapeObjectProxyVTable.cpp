/*
 * Gives Lua scripts their view of a shape: reads, writes and the methods that recolour it. A key
 * is hashed to its position in a name table, and a switch on the matching enum value does the
 * work; other keys go on to the parent table. Methods are pushed as plain functions, so they find
 * their shape again from argument 1 when called. Changes go through ShapeObject's setters, or
 * through the path followed by an explicit Invalidate, so that the next preparation sees them.
 */
#include "Qel_ShapeObjectProxyVTable.hpp"

#include "Qel_Display.hpp"
#include "Qel_DisplayDefaults.hpp"
#include "Qel_GeometryExtensionAdapter.hpp"
#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibDisplay.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_LuaPaintReader.hpp"
#include "Qel_Paint.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_ShapeAdapter.hpp"
#include "Qel_ShapeObject.hpp"
#include "Qel_ShapePaintProxy.hpp"
#include "Qel_ShapePath.hpp"
#include "Qel_StringHash.hpp"

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <string>

namespace Qel
{

namespace
{
namespace ShapeObjectProxyVTableLocal
{

// The hash answers with a position in this array, so the order must match ReadKey entry for entry.
// Keys that come in a fill and stroke pair share code that tells them apart by the first letter,
// 'f' or 's'.
const char* const kReadKeys[] = {
    "path",
    "fill",
    "stroke",
    "blendMode",
    "setFillColor",
    "setStrokeColor",
    "strokeWidth",
    "innerstrokeWidth",
    "setFillVertexColor",
    "fillVertexCount",
    "setStrokeVertexColor",
    "strokeVertexCount",
    "fillExtendedData",
    "strokeExtendedData",
};

enum ReadKey
{
    kPath = 0,
    kFill,
    kStroke,
    kBlendMode,
    kSetFillColor,
    kSetStrokeColor,
    kStrokeWidth,
    kInnerstrokeWidth,
    kSetFillVertexColor,
    kFillVertexCount,
    kSetStrokeVertexColor,
    kStrokeVertexCount,
    kFillExtendedData,
    kStrokeExtendedData,
    // Doubles as the length of kReadKeys, so it has to stay last.
    kNumReadKeys
};

// Same pairing as above, with WriteKey: add a name and its enum value at the same position.
const char* const kWriteKeys[] = {"fill",           "stroke",           "blendMode",
                                  "strokeWidth",    "innerStrokeWidth", "fillExtension",
                                  "strokeExtension"};

enum WriteKey
{
    kWriteFill = 0,
    kWriteStroke,
    kWriteBlendMode,
    kWriteStrokeWidth,
    kWriteInnerStrokeWidth,
    kWriteFillExtension,
    kWriteStrokeExtension,
    kNumWriteKeys
};

const StringHash& ReadHash(lua_State* L)
{
    // Built on the first lookup, with the allocator of the Lua state that asks first, and shared
    // by later calls.
    static const StringHash sHash(LuaContext::GetAllocator(L), kReadKeys, kNumReadKeys,
                                  kNumReadKeys, 0, 1, __FILE__, __LINE__);
    return sHash;
}

const StringHash& WriteHash(lua_State* L)
{
    static const StringHash sHash(LuaContext::GetAllocator(L), kWriteKeys, kNumWriteKeys,
                                  kNumWriteKeys, 0, 1, __FILE__, __LINE__);
    return sHash;
}

ShapeObject& AsShape(LuaProxyable& object)
{
    // An unchecked cast: it relies on this table being used for shape objects only, as
    // ShapeObject::ProxyVTable arranges. Methods can't rely on that and use Self instead.
    return static_cast<ShapeObject&>(object);
}

const ShapeObject& AsShape(const LuaProxyable& object)
{
    return static_cast<const ShapeObject&>(object);
}

// The ShapeObject of argument 1 for methods; null (nothing to do) when gone, or
// when the method was handed an object of another kind.
ShapeObject* Self(lua_State* L)
{
    DisplayObject* object = DisplayObjectProxyVTable::GetObject(L, 1);
    // A script may call a.setFillColor(b, 1) with a b that is no shape, so b's own table is asked
    // for its kind before the cast.
    if (!object || !object->ProxyVTable().IsKindOf(ShapeObjectProxyVTable::Constant()))
    {
        return nullptr;
    }
    return static_cast<ShapeObject*>(object);
}

bool UsesByteColors(const DisplayObject& object)
{
    // The answer goes along with each colour read from the Lua stack, as it decides how the
    // numbers there are taken.
    return object.IsProperty(DisplayObject::kIsV1Compatibility);
}

// Setting a stroke width on a shape without a stroke makes the stroke show,
// in the display's default stroke colour.
void EnsureStroke(lua_State* L, ShapeObject& shape)
{
    if (shape.GetStroke())
    {
        return;
    }
    // Without a runtime there is no display to ask, so the stroke falls back to opaque white.
    Runtime* runtime = LuaContext::GetRuntime(L);
    const std::uint32_t color = runtime ? runtime->GetDisplay().GetDefaults().GetStrokeColor()
                                        : DisplayDefaults::kOpaqueWhite;
    shape.SetStroke(LuaPaintReader::NewColorPaint(L, color));
}

int SetFillColor(lua_State* L)
{
    ShapeObject* shape = Self(L);
    if (!shape)
    {
        return 0;
    }
    if (lua_istable(L, 2))
    {
        // A gradient table: only a paint it yields replaces the fill.
        if (Paint* paint = LuaPaintReader::NewGradientPaint(L, 2))
        {
            shape->SetFill(paint);
            return 0;
        }
    }
    const bool bytes = UsesByteColors(*shape);
    // Recolouring keeps the same Paint, so a fill userdata that a script holds goes on working.
    // Only a shape without a fill gets a new paint.
    if (shape->GetFill())
    {
        shape->SetFillColor(LuaLibDisplay::ReadColor(L, 2, bytes));
    }
    else
    {
        shape->SetFill(LuaPaintReader::NewColorPaint(L, 2, bytes));
    }
    return 0;
}

int SetStrokeColor(lua_State* L)
{
    ShapeObject* shape = Self(L);
    if (!shape)
    {
        return 0;
    }
    const bool bytes = UsesByteColors(*shape);
    // Argument 2 is read as a colour only; the gradient attempt of SetFillColor has no counterpart
    // here.
    if (shape->GetStroke())
    {
        shape->SetStrokeColor(LuaLibDisplay::ReadColor(L, 2, bytes));
    }
    else
    {
        shape->SetStroke(LuaPaintReader::NewColorPaint(L, 2, bytes));
    }
    return 0;
}

int SetVertexColor(lua_State* L, bool fill)
{
    ShapeObject* shape = Self(L);
    if (!shape)
    {
        return 0;
    }
    // 1-based in Lua; anything outside the vertex range finds no vertex.
    const lua_Integer position = Qel::LuaNumber::ToInt64(Qel::LuaNumber::CheckFinite(L, 2));
    // Position 1 becomes index 0. Position 0 and 2147483648 both become -1, which the path
    // refuses, so the cast to int can't overflow.
    const int index = position >= 1 && position <= 0x7FFFFFFF ? int(position - 1) : -1;
    const std::uint32_t color = LuaLibDisplay::ReadColor(L, 3, UsesByteColors(*shape));
    ShapePath& path = shape->GetPath();
    // A missing paint is created in white before the index is tried, so even a position outside
    // the range leaves the shape with a paint.
    if (fill && !shape->GetFill())
    {
        shape->SetFill(LuaPaintReader::NewColorPaint(L, DisplayDefaults::kOpaqueWhite));
    }
    if (!fill && !shape->GetStroke())
    {
        shape->SetStroke(LuaPaintReader::NewColorPaint(L, DisplayDefaults::kOpaqueWhite));
    }
    const bool changed =
        fill ? path.SetFillVertexColor(index, color) : path.SetStrokeVertexColor(index, color);
    // A refused index changed no vertex, so it costs no rebuild.
    if (changed)
    {
        shape->Invalidate(
            std::uint32_t(DisplayObject::kGeometryFlag | DisplayObject::kTransformFlag));
    }
    return 0;
}

int SetFillVertexColor(lua_State* L)
{
    return SetVertexColor(L, true);
}

int SetStrokeVertexColor(lua_State* L)
{
    return SetVertexColor(L, false);
}

} // namespace ShapeObjectProxyVTableLocal
} // namespace

const ShapeObjectProxyVTable& ShapeObjectProxyVTable::Constant()
{
    static const ShapeObjectProxyVTable sTable;
    return sTable;
}

const LuaProxyVTable& ShapeObjectProxyVTable::Parent() const
{
    return DisplayObjectProxyVTable::Constant();
}

int ShapeObjectProxyVTable::ValueForKey(lua_State* L, const LuaProxyable& object,
                                        const char* key) const
{
    using namespace ShapeObjectProxyVTableLocal;
    // The result is the number of values pushed, so 0 tells the caller that there is nothing on
    // the stack.
    if (!key)
    {
        return 0;
    }
    const ShapeObject& shape = AsShape(object);
    switch (ReadHash(L).Lookup(key))
    {
    case kPath:
        ShapeAdapter::PushPath(L, shape.GetPath());
        return 1;
    case kFill:
    case kStroke:
    {
        ShapePath& path = shape.GetPath();
        // Both cases share this block; the first letter of the key picks the paint here and the
        // slot below.
        Paint* paint = key[0] == 'f' ? path.GetFill() : path.GetStroke();
        if (!paint)
        {
            lua_pushnil(L);
            return 1;
        }
        // The slot lives in the path. It lets repeated reads return the same userdata and lets the
        // path cut that userdata off when the paint goes.
        ShapePaintProxy::Push(L, *paint,
                              key[0] == 'f' ? path.FillProxySlot() : path.StrokeProxySlot());
        return 1;
    }
    case kBlendMode:
        lua_pushstring(L, RenderTypes::StringForBlendType(shape.GetBlend()));
        return 1;
    case kSetFillColor:
        Lua::PushCachedFunction(L, &SetFillColor);
        return 1;
    case kSetStrokeColor:
        Lua::PushCachedFunction(L, &SetStrokeColor);
        return 1;
    case kStrokeWidth:
        lua_pushinteger(L, shape.GetStrokeWidth());
        return 1;
    case kInnerstrokeWidth:
        lua_pushinteger(L, shape.GetInnerStrokeWidth());
        return 1;
    case kSetFillVertexColor:
        Lua::PushCachedFunction(L, &SetFillVertexColor);
        return 1;
    case kFillVertexCount:
        lua_pushinteger(L, shape.GetPath().GetFillVertexCount());
        return 1;
    case kSetStrokeVertexColor:
        Lua::PushCachedFunction(L, &SetStrokeVertexColor);
        return 1;
    case kStrokeVertexCount:
        lua_pushinteger(L, shape.GetPath().GetStrokeVertexCount());
        return 1;
    case kFillExtendedData:
    case kStrokeExtendedData:
    {
        const bool fill = key[0] == 'f';
        ShapePath& path = shape.GetPath();
        // The adapter takes a mutable shape, while reading a property only has a const one; hence
        // the cast.
        GeometryExtensionAdapter::Push(L, const_cast<ShapeObject&>(shape),
                                       fill ? path.GetFillGeometry() : path.GetStrokeGeometry(),
                                       fill);
        return 1;
    }
    default:
        break;
    }
    const int n = Parent().ValueForKey(L, object, key);
    // The parent has left its own string on the stack. The code below joins this class's
    // properties in front of it and replaces it, so the count of 1 still holds.
    if (n == 1 && std::strcmp(key, "_properties") == 0)
    {
        // Snapshots, texts and sprites wrap the result in their own braces.
        const char* type = shape.ClassName();
        // The two class names here get the braces, as in "{ own, parent }". Other classes get
        // "own, parent" and close the text themselves.
        const bool outermost = type && (std::strcmp(type, "ShapeObject") == 0 ||
                                        std::strcmp(type, "ImageObject") == 0);
        std::string own;
        DumpObjectProperties(*this, L, object, kReadKeys, kNumReadKeys, own);
        // Copied before the pop, because Lua guarantees the characters only while the value is on
        // the stack.
        std::string parent = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        lua_pushfstring(L, "%s%s, %s%s", outermost ? "{ " : "", own.c_str(), parent.c_str(),
                        outermost ? " }" : "");
    }
    return n;
}

bool ShapeObjectProxyVTable::SetValueForKey(lua_State* L, LuaProxyable& object, const char* key,
                                            int valueIndex) const
{
    using namespace ShapeObjectProxyVTableLocal;
    // True means that the key was handled. False leaves the object untouched.
    if (!key)
    {
        return false;
    }
    ShapeObject& shape = AsShape(object);
    switch (WriteHash(L).Lookup(key))
    {
    case kWriteFill:
        // The shape takes over the new paint; a null one removes the fill.
        shape.SetFill(LuaPaintReader::LuaToPaint(L, valueIndex));
        return true;
    case kWriteStroke:
        shape.SetStroke(LuaPaintReader::LuaToPaint(L, valueIndex));
        return true;
    case kWriteBlendMode:
        shape.SetBlend(RenderTypes::BlendTypeForString(lua_tostring(L, valueIndex)));
        return true;
    case kWriteStrokeWidth:
    {
        // Stored as two 8-bit halves (the odd unit goes outside), each
        // clamped to 0..255 rather than wrapped.
        const lua_Integer width = Qel::LuaNumber::ToInt64(lua_tonumber(L, valueIndex));
        // Width 5 gives 2 inside and 3 outside. Width 600 has its half of 300 cut to 255, and the
        // remaining 345 is cut to 255 as well, so 510 is the widest stroke. A negative width gives
        // 0 and 0.
        const lua_Integer half = std::clamp<lua_Integer>(width >> 1, 0, 255);
        const std::uint8_t inner = std::uint8_t(half);
        const std::uint8_t outer = std::uint8_t(std::clamp<lua_Integer>(width - half, 0, 255));
        shape.SetInnerStrokeWidth(inner);
        shape.SetOuterStrokeWidth(outer);
        // Runs whatever the width is, so writing 0 also gives a strokeless shape a stroke paint.
        EnsureStroke(L, shape);
        return true;
    }
    case kWriteInnerStrokeWidth:
        // Sets the inner half alone and leaves the outer one as it was: 300 is stored as 255 and
        // -1 as 0.
        shape.SetInnerStrokeWidth(std::uint8_t(
            std::clamp<lua_Integer>(Qel::LuaNumber::ToInt64(lua_tonumber(L, valueIndex)), 0, 255)));
        EnsureStroke(L, shape);
        return true;
    case kWriteFillExtension:
    case kWriteStrokeExtension:
    {
        const bool fill = key[0] == 'f';
        ShapePath& path = shape.GetPath();
        // The count is signed, so a negative one is turned into 0 before the cast, where it would
        // become a huge unsigned number.
        const std::int32_t count = fill ? path.GetFillVertexCount() : path.GetStrokeVertexCount();
        GeometryExtensionAdapter::Attach(
            L, shape, fill ? path.GetFillGeometry() : path.GetStrokeGeometry(), fill,
            std::uint32_t(count > 0 ? count : 0), valueIndex, "Shape");
        return true;
    }
    default:
        // Names this table doesn't know are the parent's to accept or refuse.
        return Parent().SetValueForKey(L, object, key, valueIndex);
    }
}

const char* const* ShapeObjectProxyVTable::Keys(std::uint32_t& count) const
{
    // Lists this class's readable names only; neither the parent's keys nor the write table are
    // included.
    count = ShapeObjectProxyVTableLocal::kNumReadKeys;
    return ShapeObjectProxyVTableLocal::kReadKeys;
}

} // namespace Qel
