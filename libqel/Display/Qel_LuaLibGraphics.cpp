#include "Qel_LuaLibGraphics.hpp"

#include "KorvelLua.h"
#include "Qel_BitmapMask.hpp"
#include "Qel_Display.hpp"
#include "Qel_ImageSheet.hpp"
#include "Qel_Log.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibNative.hpp"
#include "Qel_LuaLibSystem.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_PlatformFont.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_TextureFactory.hpp"
#include "Qel_TextureResource.hpp"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace Qel
{

namespace
{

TextureFactory& Factory(lua_State* L)
{
    return LuaContext::GetRuntime(L)->GetDisplay().GetTextureFactory();
}

int NewTexture(lua_State* L)
{
    if (!lua_istable(L, 1))
    {
        KorvelLuaError(L, "display.newTexture() requires a table");
        return 0;
    }
    lua_getfield(L, 1, "type");
    const char* type = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr;
    lua_pop(L, 1); // the params table still holds the string
    if (!type)
    {
        KorvelLuaError(L, "display.newTexture() requires type field in parameters table");
        return 0;
    }
    const std::string kind(type);
    if (kind == "image")
    {
        lua_getfield(L, 1, "baseDir");
        const int directory = LuaLibSystem::ToDirectoryOr(L, -1, LuaLibSystem::kResourceDir);
        lua_getfield(L, 1, "isMask");
        const bool isMask = lua_isboolean(L, -1) && lua_toboolean(L, -1);
        lua_getfield(L, 1, "filename");
        if (lua_type(L, -1) != LUA_TSTRING)
        {
            return luaL_argerror(L, 1, "string expected for 'filename'");
        }
        const std::string fileName(lua_tostring(L, -1));
        lua_pop(L, 3);
        TextureFactory& factory = Factory(L);
        SharedPtr<TextureResource> texture = factory.FindOrCreate(
            fileName.c_str(), directory,
            TextureFactory::kScaledImageLookupFlag | TextureFactory::kFullResolutionFlag, isMask);
        if (texture.IsNull())
        {
            return 0;
        }
        factory.Retain(texture);
        texture->PushProxy(L);
        return 1;
    }
    if (kind == "capture")
    {
        // Content size -> pixels, converted once.
        lua_getfield(L, 1, "width");
        lua_getfield(L, 1, "height");
        const float width = float(lua_tonumber(L, -2));
        const float height = float(lua_tonumber(L, -1));
        lua_pop(L, 2);
        const Display& display = LuaContext::GetRuntime(L)->GetDisplay();
        const float pw = display.GetSx() > 0.f ? width / display.GetSx() : width;
        const float ph = display.GetSy() > 0.f ? height / display.GetSy() : height;
        const int pixelWidth = std::isfinite(pw) && pw < 1e9f ? int(pw) : 1;
        const int pixelHeight = std::isfinite(ph) && ph < 1e9f ? int(ph) : 1;
        TextureFactory& factory = Factory(L);
        TextureFactory::Handle texture =
            factory.CreateCapture(pixelWidth, pixelHeight, width, height);
        factory.Retain(texture);
        texture->PushProxy(L);
        return 1;
    }
    if (kind == "canvas" || kind == "maskCanvas")
    {
        // Render-target textures are not part of this host yet.
        KorvelLuaError(L, "display.newTexture() type '%s' is not available", type);
        return 0;
    }
    KorvelLuaError(L, "display.newTexture() unrecognized type");
    return 0;
}

int KindForName(const char* name)
{
    static const char* const kNames[] = {"image", "canvas", "capture", "external"};
    for (int k = 0; name && k < 4; ++k)
    {
        if (!std::strcmp(name, kNames[k]))
        {
            return k;
        }
    }
    return TextureResource::kNumKinds;
}

int ReleaseTextures(lua_State* L)
{
    int kind = TextureResource::kNumKinds;
    if (lua_type(L, 1) == LUA_TSTRING)
    {
        kind = KindForName(lua_tostring(L, 1));
    }
    else if (lua_istable(L, 1))
    {
        lua_getfield(L, 1, "type");
        kind = KindForName(lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : nullptr);
        lua_pop(L, 1);
    }
    Factory(L).ReleaseByType(kind);
    return 0;
}

// graphics.newMask( filename [, baseDir] ): the image is only read when a
// mask is set.
int NewMask(lua_State* L)
{
    if (!lua_isstring(L, 1))
    {
        return 0;
    }
    const int directory =
        lua_islightuserdata(L, 2) ? LuaLibSystem::ToDirectory(L, 2) : LuaLibSystem::kResourceDir;
    return FilePath::Push(L, lua_tostring(L, 1), directory);
}

// graphics.getFontMetrics( font [, size] ): ascent, descent (negative),
// height and leading in content units.
int GetFontMetrics(lua_State* L)
{
    const float size = lua_type(L, 2) == LUA_TNUMBER ? float(lua_tonumber(L, 2)) : 0.f;
    Runtime& runtime = *LuaContext::GetRuntime(L);
    MPlatform& platform = runtime.Platform();
    std::unique_ptr<PlatformFont> font(LuaLibNative::CreateFont(L, platform, 1, size));
    if (!font)
    {
        font.reset(platform.CreateFont(0, size));
        if (!font)
        {
            Qel_LogPrintf("ERROR: Unable to retrieve font for metrics!\n");
            return 0;
        }
        Qel_LogPrintf("WARNING: Using default system font for metrics!\n");
    }
    // Measured at the size the screen shows it, then back in content units.
    const Display& display = runtime.GetDisplay();
    const float sx = display.GetSx();
    const float sy = display.GetSy();
    if (sx > 0.f)
    {
        const float pixels = font->Size() / sx;
        if (std::fabs(pixels - font->Size()) >= 0.1f)
        {
            font->SetSize(pixels);
        }
    }
    PlatformFontMetrics metrics;
    if (!platform.GetFontMetrics(*font, metrics) || !metrics.valid)
    {
        Qel_LogPrintf("WARNING: Unable to retrieve font metrics!\n");
        return 0;
    }
    lua_createtable(L, 0, 4);
    const struct
    {
        const char* name;
        float value;
    } fields[] = {{"ascent", metrics.ascent},
                  {"descent", metrics.descent},
                  {"height", metrics.height},
                  {"leading", metrics.leading}};
    for (const auto& field : fields)
    {
        lua_pushnumber(L, field.value * sy);
        lua_setfield(L, -2, field.name);
    }
    return 1;
}

} // namespace

void LuaLibGraphics::Open(lua_State* L)
{
    ImageSheet::RegisterMetatable(L);
    FilePath::RegisterMetatable(L);
    lua_getglobal(L, "graphics");
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setglobal(L, "graphics");
    }
    lua_pushcfunction(L, &ImageSheet::NewFromLua);
    lua_setfield(L, -2, "newImageSheet");
    lua_pushcfunction(L, &NewTexture);
    lua_setfield(L, -2, "newTexture");
    lua_pushcfunction(L, &ReleaseTextures);
    lua_setfield(L, -2, "releaseTextures");
    lua_pushcfunction(L, &NewMask);
    lua_setfield(L, -2, "newMask");
    lua_pushcfunction(L, &GetFontMetrics);
    lua_setfield(L, -2, "getFontMetrics");
    lua_pushcfunction(L, &LuaLibGraphics::NewOutline);
    lua_setfield(L, -2, "newOutline");
    lua_pop(L, 1);
}

} // namespace Qel
