// graphics.newOutline: the traced outline of an image's opaque pixels.

#include "Qel_BitmapPaint.hpp"
#include "Qel_ImageFrame.hpp"
#include "Qel_ImageSheet.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibGraphics.hpp"
#include "Qel_LuaLibSystem.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_PlatformBitmap.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_TextureFactory.hpp"
#include "Qel_TextureResource.hpp"
#include "Qel_TraceBitmapOutline.hpp"

#include <lua.hpp>

#include <algorithm>
#include <memory>

namespace Qel
{

namespace
{

// The sheet behind a userdata, or none (without raising) for any other value.
ImageSheetHandle ToImageSheet(lua_State* L, int index)
{
    // When lua_getmetatable returns 0 it pushes nothing, so this early return leaves the stack as
    // it was.
    if (!lua_isuserdata(L, index) || !lua_getmetatable(L, index))
    {
        return ImageSheetHandle();
    }
    luaL_getmetatable(L, ImageSheet::kMetatableName);
    // Compares the two metatables by identity, without running any __eq metamethod. Only a match
    // goes on to CheckUserdata, after both tables are popped.
    const bool isSheet = lua_rawequal(L, -1, -2) != 0;
    lua_pop(L, 2);
    return isSheet ? ImageSheet::CheckUserdata(L, index) : ImageSheetHandle();
}

} // namespace

int LuaLibGraphics::NewOutline(lua_State* L)
{
    // At least 1 (NaN included).
    const double requested = luaL_checknumber(L, 1);
    // A NaN fails the comparison and gives 1. The upper cap keeps the narrowing within float
    // range, so an infinite value becomes 1e30.
    const float coarseness = requested >= 1.0 ? float(std::min(requested, 1e30)) : 1.f;
    Runtime& runtime = *LuaContext::GetRuntime(L);

    // `bitmap` is a plain pointer reached through either the paint or the sheet. Both holders are
    // declared out here so that they outlive the branches and last until the trace is done.
    std::unique_ptr<BitmapPaint> paint;
    ImageSheetHandle sheet;
    PlatformBitmap* bitmap = nullptr;
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    const int type = lua_type(L, 2);
    // Numbers are accepted as file names too, since luaL_checkstring converts them to strings.
    if (type == LUA_TSTRING || type == LUA_TNUMBER)
    {
        const char* fileName = luaL_checkstring(L, 2);
        const int directory = lua_islightuserdata(L, 3) ? LuaLibSystem::ToDirectory(L, 3)
                                                        : LuaLibSystem::kResourceDir;
        paint.reset(BitmapPaint::NewBitmap(runtime, fileName, directory,
                                           TextureFactory::kScaledImageLookupFlag));
        bitmap = paint ? paint->GetBitmap() : nullptr;
        if (!bitmap)
        {
            return 0;
        }
        w = int(bitmap->Width());
        h = int(bitmap->Height());
    }
    else if (type == LUA_TUSERDATA)
    {
        sheet = ToImageSheet(L, 2);
        if (sheet.IsNull())
        {
            return 0;
        }
        // Frames count from 1 in Lua and from 0 in GetFrame. A missing or non-numeric argument
        // means frame 1, and 0 or less is raised to 1.
        const int frameIndex =
            lua_isnumber(L, 3) ? std::max(LuaNumber::ToInt(lua_tonumber(L, 3)), 1) : 1;
        const ImageFrame* frame = sheet->GetFrame(frameIndex - 1);
        if (frameIndex > sheet->GetNumFrames() || !frame || sheet->GetTextureResource().IsNull())
        {
            return 0;
        }
        bitmap = sheet->GetTextureResource()->GetBitmap();
        if (!bitmap)
        {
            return 0;
        }
        // The frame is scaled to the bitmap's pixels and truncated: x 33 with a scale of 0.5 gives
        // 16.
        x = int(float(frame->GetX()) * frame->GetSx());
        y = int(float(frame->GetY()) * frame->GetSy());
        w = int(float(frame->GetWidth()) * frame->GetSx());
        h = int(float(frame->GetHeight()) * frame->GetSy());
    }
    else
    {
        return 0;
    }

    // Only the part of the rectangle the bitmap holds is read.
    const int bitmapWidth = int(bitmap->Width());
    const int bitmapHeight = int(bitmap->Height());
    // The far edges must be computed before x and y are clamped. With x = -4 and w = 20, x1 is 16
    // and the clipped width is 16; clamping first would give 20.
    const int x1 = std::min(x + w, bitmapWidth);
    const int y1 = std::min(y + h, bitmapHeight);
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (x1 <= x || y1 <= y)
    {
        return 0;
    }
    const PlatformBitmap::Format format = bitmap->GetFormat();
    const int bytesPerPixel = int(PlatformBitmap::BytesPerPixel(format));
    const void* bits = bitmap->Bits(LuaContext::GetAllocator(L));
    if (!bits || bytesPerPixel <= 0)
    {
        return 0;
    }
    // -1 marks "no alpha byte reported". An offset outside the pixel then falls back to byte 1 for
    // luminance-alpha and byte 0 for other formats.
    int alpha = -1;
    PlatformBitmap::GetColorByteIndexesFor(format, &alpha, nullptr, nullptr, nullptr);
    if (alpha < 0 || alpha >= bytesPerPixel)
    {
        alpha = format == PlatformBitmap::kLuminanceAlpha ? 1 : 0;
    }
    // The full bitmap width goes along with the clipped rectangle, because consecutive rows in
    // memory are a whole bitmap row apart.
    const OutlinePoints outline = TraceBitmapOutline(bits, x, y, x1 - x, y1 - y, bitmapWidth, alpha,
                                                     coarseness, bytesPerPixel);
    bitmap->FreeBits();
    if (outline.empty())
    {
        return 0;
    }
    // The result is one flat array of alternating x and y: points (1,2) and (3,4) become {1, 2, 3,
    // 4}, hence two slots per point.
    lua_createtable(L, int(outline.size() * 2), 0);
    int k = 0;
    for (const Vertex2& p : outline)
    {
        lua_pushnumber(L, p.x);
        lua_rawseti(L, -2, ++k);
        lua_pushnumber(L, p.y);
        lua_rawseti(L, -2, ++k);
    }
    return 1;
}

} // namespace Qel
