#include "Qel_LuaPaintReader.hpp"

#include "Qel_Display.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibDisplay.hpp"
#include "Qel_Paint.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_ShaderFactory.hpp"

#include <lua.hpp>

namespace Qel
{

Paint* LuaPaintReader::NewColorPaint(lua_State* L, std::uint32_t rgba)
{
    // The shared white texture, so that an effect on a colour fill reads
    // white rather than whatever texture was bound last.
    Runtime* runtime = LuaContext::GetRuntime(L);
    ShaderFactory* factory = runtime ? runtime->GetDisplay().GetShaderFactory() : nullptr;
    const Paint::TextureHandle texture =
        factory ? factory->GetDefaultTexture() : Paint::TextureHandle();
    return Paint::NewColorRGBA(LuaContext::GetAllocator(L), texture, rgba);
}

Paint* LuaPaintReader::NewColorPaint(lua_State* L, int index, bool isBytes)
{
    return NewColorPaint(L, LuaLibDisplay::ReadColor(L, index, isBytes));
}

Paint* LuaPaintReader::LuaToPaint(lua_State* L, int index)
{
    if (index < 0 && index > LUA_REGISTRYINDEX)
    {
        index = lua_gettop(L) + index + 1;
    }
    switch (lua_type(L, index))
    {
    case LUA_TNUMBER:
        return NewColorPaint(L, index, false);
    case LUA_TTABLE:
    {
        lua_getfield(L, index, "type");
        const bool typed = lua_type(L, -1) == LUA_TSTRING;
        lua_pop(L, 1);
        if (typed)
        {
            // Image, gradient, composite and camera paints are made by
            // their own readers once those kinds exist.
            return nullptr;
        }
        // Opaque white unless the array says otherwise (an empty array
        // reads nothing).
        std::uint32_t color = 0xFFFFFFFFu;
        LuaLibDisplay::ReadColorFromTable(L, index, color, false);
        return NewColorPaint(L, color);
    }
    default:
        return nullptr;
    }
}

} // namespace Qel
