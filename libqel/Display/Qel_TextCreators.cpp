// display.newText and display.newEmbossedText.

#include "KorvelLua.h"
#include "Qel_Display.hpp"
#include "Qel_DisplayDefaults.hpp"
#include "Qel_DisplayObjectProxyVTable.hpp"
#include "Qel_EmbossedTextObject.hpp"
#include "Qel_GroupObject.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibDisplay.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_Paint.hpp"
#include "Qel_PlatformFont.hpp"
#include "Qel_Rect.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_TextObject.hpp"

#include <lua.hpp>

namespace Qel
{

namespace
{

// The system font kind a font token stands for: 1 for native.systemFontBold,
// 0 for anything else.
int SystemFontKind(lua_State* L, int index)
{
    // Font tokens are light userdata, so strings, nil and numbers give 0 without a look at the
    // native table.
    if (!lua_islightuserdata(L, index))
    {
        return 0;
    }
    int kind = 0;
    lua_getglobal(L, "native");
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, "systemFontBold");
        // index has to be absolute: two values have been pushed since the call, and a negative
        // index would now name another slot.
        if (lua_rawequal(L, -1, index))
        {
            kind = 1;
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return kind;
}

// A "native.Font" userdata's font, else null.
const PlatformFont* FontOfUserdata(lua_State* L, int index)
{
    // lua_getmetatable pushes nothing when it returns 0, so this early return leaves the stack as
    // it was.
    if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index))
    {
        return nullptr;
    }
    luaL_getmetatable(L, "native.Font");
    // Comparing metatables proves the userdata's type before its memory is cast below. An
    // unregistered "native.Font" yields nil here, which does not match.
    const bool isFont = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    if (!isFont)
    {
        return nullptr;
    }
    // The userdata holds a pointer to the font, not the font itself, and that pointer may be null.
    auto* holder = static_cast<PlatformFont**>(lua_touserdata(L, index));
    return holder ? *holder : nullptr;
}

// The font named by the value at index: a font object (copied, resized when
// size >= 1), a font name, or a system font token; the system font when none
// fits. Sizes below 1 take the standard size.
PlatformFont* CreateFont(lua_State* L, Display& display, int index, float size)
{
    MPlatform& platform = display.GetRuntime().Platform();
    if (const PlatformFont* font = FontOfUserdata(L, index))
    {
        // The text object will own and delete the font it gets, so it needs a copy; the userdata's
        // font stays with the userdata. A size below 1 leaves the copy at its own size.
        PlatformFont* copy = font->Clone(display.GetAllocator());
        if (copy && size >= 1.0f)
        {
            copy->SetSize(size);
        }
        return copy;
    }
    // Written so that NaN takes the standard size too. A standard size of 16 with a content scale
    // of 2 gives 32.
    if (!(size >= 1.0f))
    {
        size = platform.GetStandardFontSize() * display.GetSx();
    }
    if (lua_type(L, index) == LUA_TSTRING)
    {
        // When the platform has no font of that name, control drops to the system font below.
        if (PlatformFont* font = platform.CreateFont(lua_tostring(L, index), size))
        {
            return font;
        }
    }
    return platform.CreateFont(SystemFontKind(L, index), size);
}

void MoveTextTopLeft(Display& display, DisplayObject& object, float x, float y)
{
    if (display.GetDefaults().IsV1Compatibility())
    {
        // In this mode x and y name the text's top-left corner, while the object is placed by its
        // centre. Text 100 wide at x = 10 is therefore moved to 60. Asking for the bounds also
        // renders the text if that is still due; empty bounds add nothing.
        Rect bounds;
        object.GetSelfBounds(bounds);
        const float w = bounds.NotEmpty() ? bounds.xMax - bounds.xMin : 0.0f;
        const float h = bounds.NotEmpty() ? bounds.yMax - bounds.yMin : 0.0f;
        object.Translate(x + w * 0.5f, y + h * 0.5f);
    }
    else
    {
        object.Translate(x, y);
    }
}

// A number field of the options, or the default with a warning naming the
// field's type when it holds something else.
float OptionNumber(lua_State* L, int options, const char* field, float fallback)
{
    // The field is pushed once and popped at the end, so the stack is level again for the caller,
    // whichever branch ran.
    lua_getfield(L, options, field);
    float value = fallback;
    if (lua_type(L, -1) == LUA_TNUMBER)
    {
        value = float(lua_tonumber(L, -1));
    }
    else if (!lua_isnil(L, -1))
    {
        KorvelLuaWarning(L,
                         "display.newText() ignoring invalid '%s' parameter (expected number but "
                         "got %s)",
                         field, luaL_typename(L, -1));
    }
    lua_pop(L, 1);
    return value;
}

int CreateText(lua_State* L, bool embossed)
{
    Display& display = LuaLibDisplay::ToDisplay(L);
    auto factory = display.TakePendingFactory<ObjectFactory::Text>(
        embossed ? ObjectFactory::kEmbossedText : ObjectFactory::kText);
    GroupObject* parent = nullptr;
    const char* text = nullptr;
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
    const char* alignment = "left";
    PlatformFont* font = nullptr;

    // Display objects are tables in Lua as well. A first argument that resolves to one is a parent
    // group, so the positional form applies.
    const bool options = lua_istable(L, 1) && !DisplayObjectProxyVTable::GetObject(L, 1);
    if (options)
    {
        const int t = lua_gettop(L);
        lua_getfield(L, t, "parent");
        if (lua_istable(L, -1))
        {
            // An object that is not a group leaves parent null and gets the warning below, as a
            // plain table does. Creation goes on without a parent.
            DisplayObject* object = DisplayObjectProxyVTable::GetObject(L, -1);
            parent = object ? object->AsGroupObject() : nullptr;
        }
        if (!parent && !lua_isnil(L, -1))
        {
            KorvelLuaWarning(L,
                             "display.newText() ignoring invalid 'parent' parameter (expected "
                             "table but got %s)",
                             luaL_typename(L, -1));
        }
        lua_pop(L, 1);

        lua_getfield(L, t, "text");
        // A number is accepted too: lua_tostring converts the stack slot to a string and leaves
        // the table's field alone.
        text = lua_tostring(L, -1);
        if (!text)
        {
            return luaL_error(L,
                              "ERROR: display.newText() %s 'text' parameter (expected string but "
                              "got %s)",
                              lua_isnil(L, -1) ? "missing" : "invalid", luaL_typename(L, -1));
        }
        // The string stays on the stack while it is used.
        x = OptionNumber(L, t, "x", 0.0f);
        y = OptionNumber(L, t, "y", 0.0f);
        width = OptionNumber(L, t, "width", 0.0f);
        height = OptionNumber(L, t, "height", 0.0f);

        lua_getfield(L, t, "align");
        if (lua_type(L, -1) == LUA_TSTRING)
        {
            // The pointer refers to Lua's own string, which stays valid while the value is on the
            // stack. Later fields are still found, because t is an absolute index.
            alignment = lua_tostring(L, -1); // kept on the stack
        }
        else
        {
            if (!lua_isnil(L, -1))
            {
                KorvelLuaWarning(L,
                                 "display.newText() ignoring invalid 'align' parameter (expected "
                                 "string but got %s)",
                                 luaL_typename(L, -1));
            }
            lua_pop(L, 1);
        }
        const float fontSize = OptionNumber(L, t, "fontSize", 0.0f);
        lua_getfield(L, t, "font");
        // The font is made last in both forms. A Lua error leaves the function at once, and a font
        // created before the argument checks would never be deleted. A missing field is nil here
        // and gives the system font.
        font = CreateFont(L, display, lua_gettop(L), fontSize);
        lua_pop(L, 1);
    }
    else
    {
        int i = 1;
        parent = LuaLibDisplay::GetParentArg(L, i);
        // Positions count from i, after an optional parent. With text at 1, x and y are 2 and 3; a
        // font follows at 4 and its size at 5, or with a box, width and height take 4 and 5 and
        // the font moves to 6.
        text = luaL_checkstring(L, i);
        x = float(luaL_checknumber(L, i + 1));
        y = float(luaL_checknumber(L, i + 2));
        int k = i + 3;
        // A font is never given as a number, so a number here must be the width, and then the
        // height is required.
        if (lua_type(L, k) == LUA_TNUMBER)
        {
            width = float(lua_tonumber(L, k));
            if (lua_type(L, k + 1) != LUA_TNUMBER)
            {
                return luaL_error(L,
                                  "ERROR: display.newText() bad argument #%d (expected height to "
                                  "be number but got %s instead)",
                                  k + 1, luaL_typename(L, k + 1));
            }
            height = float(lua_tonumber(L, k + 1));
            k += 2;
        }
        // 0 stands for no size: CreateFont then takes the standard size, or keeps a font object's
        // own.
        const float fontSize =
            lua_type(L, k + 1) == LUA_TNUMBER ? float(lua_tonumber(L, k + 1)) : 0.0f;
        font = CreateFont(L, display, k, fontSize);
    }

    Qel_Allocator* allocator = LuaContext::GetAllocator(L);
    // A pending factory takes precedence over both built-in classes. The constructors take
    // ownership of the font and replace a null one with the system font.
    TextObject* object =
        factory ? factory(allocator, display, text, font, width, height, alignment)
        : embossed
            ? new EmbossedTextObject(allocator, display, text, font, width, height, alignment)
            : new TextObject(allocator, display, text, font, width, height, alignment);
    if (LuaLibDisplay::AssignParentAndPush(L, display, object, parent) < 1)
    {
        // Nothing was pushed and no parent took the object, so it is deleted here, together with
        // its font.
        delete object;
        return 0;
    }
    MoveTextTopLeft(display, *object, x, y);
    const bool v1 = display.GetDefaults().IsV1Compatibility();
    // Embossed text in V1 mode has a fixed colour; other cases use the display's default fill. The
    // colour survives later renders, since UpdateMask copies it from the old fill to the new one.
    object->SetFillColor(embossed && v1 ? 0xFF000000u : display.GetDefaults().GetFillColor());
    return 1;
}

int NewText(lua_State* L)
{
    return CreateText(L, false);
}

int NewEmbossedText(lua_State* L)
{
    return CreateText(L, true);
}

const luaL_Reg kTextCreators[] = {
    {"newText", &NewText},
    {"newEmbossedText", &NewEmbossedText},
    {nullptr, nullptr},
};

// The display library picks these up when it opens.
[[maybe_unused]] const bool kTextCreatorsRegistered =
    (LuaLibDisplay::RegisterFunctions(kTextCreators), true);

} // namespace

} // namespace Qel
