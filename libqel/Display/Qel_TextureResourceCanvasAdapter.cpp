/*
 * Connects Lua property access on canvas textures to the canvas object. Reads and writes resolve
 * the key through one shared hash, whose result is an index into the key table. Method keys push C
 * functions, and these find the canvas again from their first argument, so a script has to call
 * them with a colon. Writing a size or anchor only stores the number and schedules no repaint; the
 * new value shows at the canvas's next update.
 */
#include "Qel_TextureResourceCanvasAdapter.hpp"

#include "Qel_DisplayObjectProxyVTable.hpp"
#include "Qel_GroupObject.hpp"
#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibDisplay.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_StringHash.hpp"
#include "Qel_TextureResourceCanvas.hpp"

#include <lua.hpp>

#include <cstring>

namespace Qel
{

namespace
{
namespace TextureResourceCanvasAdapterLocal
{

// The order must match the Key enum below, because a lookup result is compared with the enum
// values: "setBackground" is entry 4 and kSetBackground is 4.
const char* const kKeys[] = {"width", "height",     "pixelWidth", "pixelHeight", "setBackground",
                             "draw",  "invalidate", "cache",      "anchorX",     "anchorY"};

enum Key
{
    kWidth = 0,
    kHeight,
    kPixelWidth,
    kPixelHeight,
    kSetBackground,
    kDraw,
    kInvalidate,
    kCache,
    kAnchorX,
    kAnchorY,
    // Follows the last key, so it equals the number of entries and must stay at the end when a key
    // is added.
    kNumKeys
};

const StringHash& Hash(lua_State* L)
{
    // Built once, on the first call, and shared by every later lookup.
    static const StringHash sHash(LuaContext::GetAllocator(L), kKeys, kNumKeys, kNumKeys, 0, 1,
                                  __FILE__, __LINE__);
    return sHash;
}

// The canvas behind the texture object at argument 1; null for a released
// object or one of another kind.
TextureResourceCanvas* Self(lua_State* L)
{
    TextureResource* resource = TextureResource::FromLua(L, 1);
    // The kind has to be checked before the cast below, since argument 1 may be any texture
    // object.
    if (!resource || resource->GetKind() != TextureResource::kCanvas)
    {
        return nullptr;
    }
    return static_cast<TextureResourceCanvas*>(resource);
}

// texture:setBackground(r, g, b [, a]): the clear colour of later clears.
int SetBackground(lua_State* L)
{
    if (TextureResourceCanvas* canvas = Self(L))
    {
        // Only stores the colour; pixels already in the texture stay until a clear takes place.
        canvas->SetClearColor(LuaLibDisplay::ReadColor(L, 2, false));
    }
    return 0;
}

// texture:draw([index,] object [, resetTransform]): queued for the next update.
int Draw(lua_State* L)
{
    if (TextureResourceCanvas* canvas = Self(L))
    {
        return GroupObjectProxyVTable::Insert(L, canvas->GetCanvas());
    }
    return 0;
}

// texture:invalidate([arg]): "cache" (or {source = "cache"}) repaints the
// whole cache on a cleared texture; {accumulate = ...} decides the clear.
int Invalidate(lua_State* L)
{
    TextureResourceCanvas* canvas = Self(L);
    if (!canvas)
    {
        return 0;
    }
    // With no argument both stay false: the waiting objects are painted over the existing pixels
    // and the cache is not redrawn.
    bool redrawCache = false;
    bool clear = false;
    if (lua_istable(L, 2))
    {
        lua_getfield(L, 2, "source");
        // The type test comes first because lua_tostring gives null for nil, which strcmp can't
        // take, and would turn a number into a string.
        redrawCache = lua_type(L, -1) == LUA_TSTRING && !std::strcmp(lua_tostring(L, -1), "cache");
        lua_getfield(L, 2, "accumulate");
        // A boolean decides alone, otherwise the clear follows the source. {source = "cache",
        // accumulate = true} redraws the cache without clearing; {accumulate = false} clears
        // without redrawing the cache.
        clear = lua_isboolean(L, -1) ? !lua_toboolean(L, -1) : redrawCache;
        // Removes both fetched fields, which had to stay on the stack while their values were
        // read.
        lua_pop(L, 2);
    }
    else if (lua_type(L, 2) == LUA_TSTRING)
    {
        // Any other string leaves both false and acts like a call without an argument.
        redrawCache = clear = !std::strcmp(lua_tostring(L, 2), "cache");
    }
    canvas->Invalidate(redrawCache, clear);
    return 0;
}

} // namespace TextureResourceCanvasAdapterLocal
} // namespace

int TextureResourceCanvasAdapter::ValueForKey(lua_State* L, const TextureResourceCanvas& canvas,
                                              const char* key)
{
    using namespace TextureResourceCanvasAdapterLocal;
    switch (Hash(L).Lookup(key))
    {
    case kWidth:
        lua_pushnumber(L, canvas.GetContentWidth());
        return 1;
    case kHeight:
        lua_pushnumber(L, canvas.GetContentHeight());
        return 1;
    case kPixelWidth:
        lua_pushinteger(L, canvas.GetTexWidth());
        return 1;
    case kPixelHeight:
        lua_pushinteger(L, canvas.GetTexHeight());
        return 1;
    case kSetBackground:
        Lua::PushCachedFunction(L, &SetBackground);
        return 1;
    case kDraw:
        Lua::PushCachedFunction(L, &Draw);
        return 1;
    case kInvalidate:
        Lua::PushCachedFunction(L, &Invalidate);
        return 1;
    case kCache:
        // Hands out the cache group as a display object. The canvas group has no key of its own;
        // scripts reach it through "draw".
        DisplayObjectProxyVTable::PushObject(L, canvas.GetCache());
        return 1;
    case kAnchorX:
        lua_pushnumber(L, canvas.GetAnchorX());
        return 1;
    case kAnchorY:
        lua_pushnumber(L, canvas.GetAnchorY());
        return 1;
    default:
        return 0;
    }
}

bool TextureResourceCanvasAdapter::SetValueForKey(lua_State* L, TextureResourceCanvas& canvas,
                                                  const char* key, int valueIndex)
{
    using namespace TextureResourceCanvasAdapterLocal;
    const int which = Hash(L).Lookup(key);
    // Four of the ten keys can be written. The pixel sizes, the methods and "cache" are refused
    // just like unknown keys.
    if (which != kWidth && which != kHeight && which != kAnchorX && which != kAnchorY)
    {
        return false;
    }
    // Numbers only: "10" is not a width, and NaN or infinity would take the
    // render's projection with it.
    float value = 0.f;
    if (lua_type(L, valueIndex) != LUA_TNUMBER ||
        !LuaNumber::ToFiniteFloat(lua_tonumber(L, valueIndex), value))
    {
        return false;
    }
    switch (which)
    {
    case kWidth:
        canvas.SetContentWidth(value);
        break;
    case kHeight:
        canvas.SetContentHeight(value);
        break;
    case kAnchorX:
        canvas.SetAnchorX(value);
        break;
    // Only kAnchorY can arrive here, as the test above let just four keys through. A new writable
    // key needs its own case.
    default:
        canvas.SetAnchorY(value);
        break;
    }
    return true;
}

} // namespace Qel
