/*
 * Turns a Lua value into a newly made Paint, or null when none can be made. LuaToPaint is the
 * dispatcher: a number is read as a colour, and a table is routed by its "type" string to the
 * image, gradient, composite or camera case, or read as a colour array when it has no such string.
 * Composites call back into LuaToPaint for their two parts, so paints can nest. The readers work
 * on the Lua stack, pop what they push, and fix relative indices first because each push would
 * shift them.
 */
#include "Qel_LuaPaintReader.hpp"

#include "KorvelLua.h"
#include "Qel_BitmapPaint.hpp"
#include "Qel_CameraPaint.hpp"
#include "Qel_CompositePaint.hpp"
#include "Qel_Display.hpp"
#include "Qel_GradientPaint.hpp"
#include "Qel_ImageSheetPaint.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibDisplay.hpp"
#include "Qel_LuaLibSystem.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_Paint.hpp"
#include "Qel_PlatformBitmap.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_ShaderFactory.hpp"
#include "Qel_TextureFactory.hpp"

#include <lua.hpp>

#include <cstring>

namespace Qel
{

namespace
{

int Absolute(lua_State* L, int index)
{
    // With 5 values on the stack, -1 becomes 5. Positive indices and pseudo-indices, from
    // LUA_REGISTRYINDEX down, do not move with pushes and are returned unchanged.
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

} // namespace

Paint* LuaPaintReader::NewColorPaint(lua_State* L, std::uint32_t rgba)
{
    // The shared white texture, so that an effect on a colour fill reads
    // white rather than whatever texture was bound last.
    Runtime* runtime = LuaContext::GetRuntime(L);
    // Without a runtime or a factory the texture handle stays empty, and the colour paint is still
    // requested.
    ShaderFactory* factory = runtime ? runtime->GetDisplay().GetShaderFactory() : nullptr;
    const Paint::TextureHandle texture =
        factory ? factory->GetDefaultTexture() : Paint::TextureHandle();
    return Paint::NewColorRGBA(LuaContext::GetAllocator(L), texture, rgba);
}

Paint* LuaPaintReader::NewColorPaint(lua_State* L, int index, bool isBytes)
{
    return NewColorPaint(L, LuaLibDisplay::ReadColor(L, index, isBytes));
}

Paint* LuaPaintReader::NewGradientPaint(lua_State* L, int index)
{
    index = Absolute(L, index);
    lua_getfield(L, index, "graphicsCompatibility");
    // Byte colours are used only when the field is a real number equal to 1 after conversion; the
    // string "1" does not count.
    const bool bytes =
        lua_type(L, -1) == LUA_TNUMBER && Qel::LuaNumber::ToInt64(lua_tonumber(L, -1)) == 1;
    lua_pop(L, 1);

    // These values stand for a colour whose field is missing or is not a table.
    std::uint32_t colors[2] = {0xFF000000u, 0xFF000000u};
    const char* const fields[2] = {"color1", "color2"};
    for (int i = 0; i < 2; ++i)
    {
        lua_getfield(L, index, fields[i]);
        if (lua_istable(L, -1))
        {
            LuaLibDisplay::ReadColorFromTable(L, lua_gettop(L), colors[i], bytes);
        }
        lua_pop(L, 1);
    }

    int direction = GradientPaint::kDown;
    float angle = 0.f;
    lua_getfield(L, index, "direction");
    // A string picks a named direction and leaves the angle at 0, while a number sets the angle
    // and leaves the direction at kDown. Testing lua_type keeps a string such as "45" in the first
    // case.
    if (lua_type(L, -1) == LUA_TSTRING)
    {
        direction = GradientPaint::DirectionForString(lua_tostring(L, -1));
    }
    else if (lua_type(L, -1) == LUA_TNUMBER)
    {
        angle = float(lua_tonumber(L, -1));
    }
    lua_pop(L, 1);
    return GradientPaint::New(LuaContext::GetAllocator(L), colors[0], colors[1], direction, angle);
}

Paint* LuaPaintReader::NewCompositePaint(lua_State* L, int index)
{
    index = Absolute(L, index);
    Paint* paints[2] = {nullptr, nullptr};
    const char* const fields[2] = {"paint1", "paint2"};
    for (int i = 0; i < 2; ++i)
    {
        lua_getfield(L, index, fields[i]);
        if (lua_istable(L, -1))
        {
            // Only tables get here, so a bare number is not accepted as a part even though
            // LuaToPaint would take one.
            paints[i] = LuaToPaint(L, -1);
        }
        lua_pop(L, 1);
    }
    // Both parts are required. If just one was made it is deleted here so that it does not leak;
    // deleting the null one does nothing.
    if (!paints[0] || !paints[1])
    {
        delete paints[0];
        delete paints[1];
        return nullptr;
    }
    return new CompositePaint(LuaContext::GetAllocator(L), paints[0], paints[1]);
}

Paint* LuaPaintReader::NewImagePaint(lua_State* L, int index)
{
    index = Absolute(L, index);
    Runtime* runtime = LuaContext::GetRuntime(L);
    lua_getfield(L, index, "filename");
    if (runtime && lua_type(L, -1) == LUA_TSTRING)
    {
        // fileName points into the Lua string, so that value stays on the stack until the load and
        // the warning are finished. The pop after "baseDir" removes only the directory.
        const char* fileName = lua_tostring(L, -1);
        lua_getfield(L, index, "baseDir");
        const int directory = LuaLibSystem::ToDirectoryOr(L, -1, LuaLibSystem::kResourceDir);
        lua_pop(L, 1);
        BitmapPaint* paint =
            BitmapPaint::NewBitmap(*runtime, fileName, directory, 0x8 /* scaled-image lookup */);
        if (paint)
        {
            const PlatformBitmap* bitmap = paint->GetBitmap();
            // An empty bitmap only causes a warning; the paint is still returned.
            if (bitmap && PlatformBitmap::SizeInBytes(*bitmap) == 0)
            {
                KorvelLuaWarning(L, "file '%s' does not contain a valid image", fileName);
            }
            lua_pop(L, 1);
            return paint;
        }
    }
    // Reached when there is no file name or the bitmap paint could not be made. In both cases the
    // "sheet" field is tried next.
    lua_pop(L, 1);

    Paint* result = nullptr;
    lua_getfield(L, index, "sheet");
    if (lua_isuserdata(L, -1))
    {
        ImageSheetHandle sheet = ImageSheet::CheckUserdata(L, lua_gettop(L));
        lua_getfield(L, index, "frame");
        int frame = LuaNumber::ToInt(L, -1);
        lua_pop(L, 1);
        // Scripts count frames from 1 and the paint from 0, so frame 3 is passed on as 2. Values
        // below 1 are replaced before the subtraction, which keeps the index from going negative.
        if (frame < 1)
        {
            KorvelLuaWarning(L, "image paint given an invalid frameIndex (%d). Defaulting to 1",
                             frame);
            frame = 1;
        }
        if (sheet.NotNull())
        {
            result =
                ImageSheetPaint::NewBitmapWithFrame(LuaContext::GetAllocator(L), sheet, frame - 1);
        }
    }
    lua_pop(L, 1);
    return result;
}

Paint* LuaPaintReader::LuaToPaint(lua_State* L, int index)
{
    index = Absolute(L, index);
    switch (lua_type(L, index))
    {
    case LUA_TNUMBER:
        return NewColorPaint(L, index, false);
    case LUA_TTABLE:
    {
        lua_getfield(L, index, "type");
        // The string stays on the stack until the pop after the last comparison, which keeps this
        // pointer valid. A "type" that is not a string counts as absent, so the table is read as a
        // colour.
        const char* type = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
        Paint* paint = nullptr;
        if (type && std::strcmp(type, "image") == 0)
        {
            paint = NewImagePaint(L, index);
        }
        else if (type && std::strcmp(type, "gradient") == 0)
        {
            paint = NewGradientPaint(L, index);
        }
        else if (type && std::strcmp(type, "composite") == 0)
        {
            paint = NewCompositePaint(L, index);
        }
        else if (!type)
        {
            // Opaque white unless the array says otherwise (an empty array
            // reads nothing).
            std::uint32_t color = 0xFFFFFFFFu;
            LuaLibDisplay::ReadColorFromTable(L, index, color, false);
            paint = NewColorPaint(L, color);
        }
        else if (std::strcmp(type, "camera") == 0)
        {
            Runtime* runtime = LuaContext::GetRuntime(L);
            paint = runtime ? CameraPaint::New(runtime->GetDisplay().GetTextureFactory()) : nullptr;
        }
        lua_pop(L, 1);
        return paint;
    }
    default:
        return nullptr;
    }
}

} // namespace Qel
