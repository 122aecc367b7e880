#pragma once

#include "Qel_ObjectFactory.hpp"

#include <lua.hpp>

#include <cstdint>

namespace Qel
{

class BitmapPaint;
class Display;
class DisplayObject;
class GroupObject;

// The `display` Lua library.
class LuaLibDisplay
{
public:
    static void Initialize(lua_State* L, Display& display);

    // Creators living with their object kinds add themselves here (from a
    // static initialiser); the library gives each the display as upvalue 1.
    // functions ends with {nullptr, nullptr} and must outlive the process.
    static void RegisterFunctions(const luaL_Reg* functions);
    // The display of a library function (upvalue 1).
    static Display& ToDisplay(lua_State* L);

    // A group given as the table at index: returns it and advances index.
    static GroupObject* GetParentArg(lua_State* L, int& index);
    // Appends object to parent (the current stage when null), creates its
    // proxy, applies the creation defaults and pushes its table (returns 1).
    static int AssignParentAndPush(lua_State* L, Display& display, DisplayObject* object,
                                   GroupObject* parent);
    // The image-object tail of newImage: an "ImageObject" rectangle of the
    // paint's bitmap size, filled with the paint (which it takes), moved so
    // that position (when given) is its top-left corner. Null when it could
    // not be pushed. A factory builds the rectangle instead of RectObject::NewRect.
    static DisplayObject* PushImage(lua_State* L, const float* position, BitmapPaint* paint,
                                    Display& display, GroupObject* parent,
                                    ObjectFactory::Sized factory = nullptr);
    // Moves a new w x h object to (x, y): its centre there, or in
    // graphicsCompatibility 1 its top-left corner.
    static void MoveTopLeft(Display& display, DisplayObject& object, float x, float y, float w,
                            float h);

    // Colours (packed: red in the low byte, alpha in the high byte).
    static std::uint32_t ReadColor(lua_State* L, int index, bool isBytes);
    static std::uint32_t ReadFloatColor(lua_State* L, int index);
    static std::uint32_t ReadByteColor(lua_State* L, int index);
    static void ReadColorFromTable(lua_State* L, int index, std::uint32_t& color, bool isBytes);
    static int PushColor(lua_State* L, std::uint32_t color, bool isBytes);
};

} // namespace Qel
