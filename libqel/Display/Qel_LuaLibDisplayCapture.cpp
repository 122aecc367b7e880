// display.capture, display.captureBounds, display.captureScreen, display.save
// and display.colorSample.

#include "KorvelLua.h"
#include "Qel_BitmapPaint.hpp"
#include "Qel_Display.hpp"
#include "Qel_DisplayDefaults.hpp"
#include "Qel_DisplayObject.hpp"
#include "Qel_DisplayObjectProxyVTable.hpp"
#include "Qel_Lua.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibDisplay.hpp"
#include "Qel_LuaLibSystem.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_LuaResource.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_PlatformBitmap.hpp"
#include "Qel_Rect.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_ServiceEvents.hpp"
#include "Qel_String.hpp"
#include "Qel_Texture.hpp"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace Qel
{

namespace
{

const char kCaptureFailed[] =
    "display.capture() unable to capture screen. The platform or device might not be supported";

MPlatform& Platform(const Display& display)
{
    return display.GetRuntime().Platform();
}

// The captured size in pixels: the bitmap's, else the texture's.
void CapturedSize(const BitmapPaint& paint, float& w, float& h)
{
    // Both sizes stay 0 when the paint has neither a bitmap nor a texture. The callers divide by
    // them, so the scale then becomes infinite or NaN, which PushCapture tests for before it
    // scales.
    w = h = 0.f;
    if (const PlatformBitmap* bitmap = paint.GetBitmap())
    {
        w = float(bitmap->Width());
        h = float(bitmap->Height());
    }
    else if (const Texture* texture = paint.GetTexture())
    {
        w = float(texture->GetWidth());
        h = float(texture->GetHeight());
    }
}

// The image object of a capture on the current stage, scaled by (sx, sy)
// and moved by (dx, dy); the paint is taken (deleted when nothing is pushed).
int PushCapture(lua_State* L, Display& display, BitmapPaint* paint, float sx, float sy, float dx,
                float dy)
{
    // PushImage takes the paint, so on a null result there is nothing left to delete here. The
    // null position leaves the image unmoved and the null parent stands for the current stage.
    DisplayObject* image = LuaLibDisplay::PushImage(L, nullptr, paint, display, nullptr);
    if (!image)
    {
        return 0;
    }
    // The pushed image now holds the paint, so its size can still be read. In version 1
    // compatibility the image moves by half its unscaled pixel size: a 200x100 capture moves by
    // (100, 50) before the caller's dx and dy are added.
    if (display.GetDefaults().IsV1Compatibility())
    {
        float w = 0.f;
        float h = 0.f;
        CapturedSize(*paint, w, h);
        image->Translate(0.5f * w, 0.5f * h);
    }
    // A captured size of 0 gives an infinite or NaN scale, and an empty area gives 0. In these
    // cases the image keeps its pixel size instead of taking an unusable scale.
    if (std::isfinite(sx) && std::isfinite(sy) && sx > 0.f && sy > 0.f)
    {
        image->Scale(sx, sy, true);
    }
    image->Translate(dx, dy);
    return 1;
}

// The platform pixels of a paint's bitmap, for the photo library or a file.
PlatformBitmap* BitmapOf(const BitmapPaint& paint)
{
    return paint.GetBitmap();
}

// Writes out only when the field is a real boolean and returns whether it was, so the caller's
// default survives nil, numbers and strings. The stack is left as it was found.
bool ReadBoolField(lua_State* L, int table, const char* key, bool& out)
{
    lua_getfield(L, table, key);
    const bool present = lua_isboolean(L, -1);
    if (present)
    {
        out = lua_toboolean(L, -1) != 0;
    }
    lua_pop(L, 1);
    return present;
}

// display.capture( object [, options] ): options is either a boolean that asks for a photo library
// copy or a table of boolean fields. Pushes an image scaled to the captured area, or returns
// nothing when the object is missing or the capture fails.
int Capture(lua_State* L)
{
    if (lua_isnil(L, 1))
    {
        KorvelLuaWarning(L, "display.capture() first parameter was nil. Expected a display object");
        return 0;
    }
    DisplayObject* object = DisplayObjectProxyVTable::GetObject(L, 1);
    if (!object)
    {
        return 0;
    }
    Display& display = LuaLibDisplay::ToDisplay(L);
    bool save = false;
    bool crop = true;
    if (lua_isboolean(L, 2))
    {
        save = lua_toboolean(L, 2) != 0;
    }
    else if (lua_istable(L, 2))
    {
        // The two crop fields are read in turn and the later one wins when both are booleans:
        // isFullResolution = true sets crop to false, then captureOffscreenArea = false sets it
        // back to true.
        ReadBoolField(L, 2, "saveToPhotoLibrary", save);
        bool whole = false;
        if (ReadBoolField(L, 2, "isFullResolution", whole))
        {
            crop = !whole;
        }
        if (ReadBoolField(L, 2, "captureOffscreenArea", whole))
        {
            crop = !whole;
        }
    }
    Rect area;
    BitmapPaint* paint =
        display.Capture(object, nullptr, false, false, crop, nullptr, nullptr, &area);
    // Comes before the null test, so the display is rendered again after a failed capture too.
    display.ForceRender();
    if (!paint)
    {
        KorvelLuaError(L, kCaptureFailed);
        return 0;
    }
    // The photo library copy must be made before PushCapture, which takes the paint and deletes it
    // when nothing is pushed.
    if (save)
    {
        Platform(display).AddBitmapToPhotoLibrary(BitmapOf(*paint));
    }
    float tw = 0.f;
    float th = 0.f;
    CapturedSize(*paint, tw, th);
    // The scale that brings the pixel size to the size of the captured area: an area 160 wide
    // captured in 320 pixels gives 160 / 320 = 0.5.
    const float sx = (area.xMax - area.xMin) / tw;
    const float sy = (area.yMax - area.yMin) / th;
    float dx = 0.f;
    float dy = 0.f;
    if (display.GetDefaults().IsV1Compatibility())
    {
        // Corrects the half-size shift that PushCapture makes from the unscaled size. With 320
        // pixels and sx 0.5 this is 0.5 * (160 - 320) = -80; added to PushCapture's 160 it leaves
        // 80, half of the scaled width.
        dx = 0.5f * (sx * tw - tw);
        dy = 0.5f * (sy * th - th);
    }
    return PushCapture(L, display, paint, sx, sy, dx, dy);
}

// The bounds table at index; Lua errors for anything else.
Rect ReadBounds(lua_State* L, int index)
{
    // An absent argument gets its own message, while an explicit nil falls through to the next
    // test and is reported by its type name. luaL_error does not return, so the code below can
    // count on a table.
    if (lua_isnone(L, index))
    {
        luaL_error(L, "display.captureBounds() expects a bounds table");
    }
    if (!lua_istable(L, index))
    {
        luaL_error(L,
                   "ERROR: display.captureBounds() given an invalid argument. Was expecting a "
                   "bounds table but got a %s",
                   luaL_typename(L, index));
    }
    static const char* const kKeys[] = {"xMin", "yMin", "xMax", "yMax"};
    float values[4] = {0.f, 0.f, 0.f, 0.f};
    for (int k = 0; k < 4; ++k)
    {
        lua_getfield(L, index, kKeys[k]);
        // The exact type is tested, so a numeric string such as "10" is refused although
        // lua_tonumber could convert it.
        if (lua_type(L, -1) != LUA_TNUMBER)
        {
            luaL_error(L,
                       "ERROR: display.captureBounds() given a bounds table with an invalid or "
                       "missing '%s' entry",
                       kKeys[k]);
        }
        values[k] = float(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    // Swapped corners are put in order: xMin 50 with xMax 10 becomes the range 10 to 50.
    return Rect(std::min(values[0], values[2]), std::min(values[1], values[3]),
                std::max(values[0], values[2]), std::max(values[1], values[3]));
}

// display.captureBounds( bounds [, save] ): captures a region of the screen instead of one object.
// The bounds are read first, so a bad table raises its Lua error before any rendering.
int CaptureBounds(lua_State* L)
{
    const Rect bounds = ReadBounds(L, 1);
    const bool save = lua_isboolean(L, 2) && lua_toboolean(L, 2);
    Display& display = LuaLibDisplay::ToDisplay(L);
    Rect area;
    BitmapPaint* paint =
        display.Capture(nullptr, &bounds, false, false, true, nullptr, nullptr, &area);
    display.ForceRender();
    if (!paint)
    {
        KorvelLuaError(L, "display.CaptureBounds() unable to capture screen bounds. The platform "
                          "or device might not be supported");
        return 0;
    }
    if (save)
    {
        Platform(display).AddBitmapToPhotoLibrary(BitmapOf(*paint));
    }
    float tw = 0.f;
    float th = 0.f;
    CapturedSize(*paint, tw, th);
    // The area is cut to whole units before the division: a width of 100.7 over 200 pixels gives
    // 100 / 200 = 0.5. The shift passed on below is then 0.5 * (100 - 200) = -50, and unlike in
    // Capture it applies in both compatibility modes.
    const float sx = std::trunc(area.xMax - area.xMin) / tw;
    const float sy = std::trunc(area.yMax - area.yMin) / th;
    return PushCapture(L, display, paint, sx, sy, 0.5f * (sx * tw - tw), 0.5f * (sy * th - th));
}

// display.captureScreen( [save] ): neither an object nor bounds are passed to Display::Capture,
// and no area is asked back, so the scale is worked out from the surface size instead.
int CaptureScreen(lua_State* L)
{
    const bool save = lua_isboolean(L, 1) && lua_toboolean(L, 1);
    Display& display = LuaLibDisplay::ToDisplay(L);
    BitmapPaint* paint =
        display.Capture(nullptr, nullptr, false, false, true, nullptr, nullptr, nullptr);
    display.ForceRender();
    if (!paint)
    {
        KorvelLuaError(L, "display.captureScreen() unable to capture screen. The platform or "
                          "device might not be supported");
        return 0;
    }
    // A failed copy to the photo library is just a warning here; the image is still returned to
    // the script.
    if (save && !Platform(display).AddBitmapToPhotoLibrary(BitmapOf(*paint)))
    {
        KorvelLuaWarning(L, "display.captureScreen() unable to capture screen");
    }
    float tw = 0.f;
    float th = 0.f;
    CapturedSize(*paint, tw, th);
    // GetSx turns surface pixels into content units: a surface of 640 pixels with GetSx 0.5 is 320
    // units wide, and a 640 pixel texture is then scaled by 320 / 640 = 0.5.
    const float sx = float(display.SurfaceWidth()) * display.GetSx() / tw;
    const float sy = float(display.SurfaceHeight()) * display.GetSy() / th;
    float dx = 0.f;
    float dy = 0.f;
    if (display.GetDefaults().IsV1Compatibility())
    {
        // The half-size correction as in Capture, less the origin offset converted to content
        // units: an offset of 20 with GetSx 0.5 moves the image by a further -10.
        dx = 0.5f * (sx * tw - tw) - display.GetXOriginOffset() * display.GetSx();
        dy = 0.5f * (sy * th - th) - display.GetYOriginOffset() * display.GetSy();
    }
    return PushCapture(L, display, paint, sx, sy, dx, dy);
}

// A name that climbs out of its directory ("..") or names an absolute path
// could write anywhere: refused.
bool StaysInDirectory(const std::string& name)
{
    if (name.empty() || name[0] == '/')
    {
        return false;
    }
    // Walks the parts between slashes and refuses a part that is exactly "..", so "a/../b" fails
    // while "a..b" passes. For the last part end is the size, which puts start one past it and
    // ends the loop.
    std::size_t start = 0;
    while (start <= name.size())
    {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos)
        {
            end = name.size();
        }
        if (name.compare(start, end - start, "..") == 0)
        {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// The directory token at index, or documents when missing or not writable.
int WritableDirectory(lua_State* L, int index)
{
    // Anything but a light userdata, nil included, leaves the documents directory in place.
    int directory = MPlatform::kDocumentsDir;
    if (lua_islightuserdata(L, index))
    {
        directory = LuaLibSystem::ToDirectory(L, index);
    }
    // The cases list the directories that may be written. A token for another one is replaced by
    // documents without an error.
    switch (directory)
    {
    case MPlatform::kDocumentsDir:
    case MPlatform::kTmpDir:
    case MPlatform::kCachesDir:
    case MPlatform::kApplicationSupportDir:
        return directory;
    default:
        return MPlatform::kDocumentsDir;
    }
}

// display.save( object, fileName [, baseDir] ) or display.save( object, options ). Nothing is
// returned to Lua in either form; a failed check, capture or write is reported through
// KorvelLuaError.
int Save(lua_State* L)
{
    if (lua_isnil(L, 1))
    {
        KorvelLuaWarning(L, "display.save() first parameter was nil. Expected a display object");
        return 0;
    }
    DisplayObject* object = DisplayObjectProxyVTable::GetObject(L, 1);
    if (!object)
    {
        return 0;
    }
    Display& display = LuaLibDisplay::ToDisplay(L);
    std::string fileName;
    int directory = MPlatform::kDocumentsDir;
    bool crop = true;
    bool hasBackground = false;
    std::uint32_t background = 0;
    float quality = 1.f;
    if (lua_istable(L, 2))
    {
        lua_getfield(L, 2, "filename");
        const int name = lua_gettop(L);
        if (lua_type(L, name) != LUA_TSTRING && lua_type(L, name) != LUA_TNUMBER)
        {
            return luaL_error(L, "display.save() options table needs a 'filename' string (got %s)",
                              luaL_typename(L, name));
        }
        // The name is copied before the pop below. A number such as 12 becomes the string "12" in
        // the stack slot alone, so nothing else would keep that string alive.
        fileName = lua_tostring(L, name);
        lua_getfield(L, 2, "baseDir");
        directory = WritableDirectory(L, lua_gettop(L));
        lua_pop(L, 2);
        bool whole = false;
        if (ReadBoolField(L, 2, "isFullResolution", whole))
        {
            crop = !whole;
        }
        if (ReadBoolField(L, 2, "captureOffscreenArea", whole))
        {
            crop = !whole;
        }
        lua_getfield(L, 2, "backgroundColor");
        if (lua_istable(L, -1))
        {
            hasBackground = true;
            LuaLibDisplay::ReadColorFromTable(L, lua_gettop(L), background, false);
        }
        lua_pop(L, 1);
        lua_getfield(L, 2, "jpegQuality");
        if (lua_type(L, -1) == LUA_TNUMBER)
        {
            const float q = float(lua_tonumber(L, -1));
            // Clamps to 0..1: 1.5 gives 1 and -2 gives 0. NaN fails both comparisons and also ends
            // as 0.
            quality = q > 1.f ? 1.f : (q > 0.f ? q : 0.f);
        }
        lua_pop(L, 1);
    }
    else
    {
        fileName = luaL_checkstring(L, 2);
        directory = WritableDirectory(L, 3);
    }
    if (fileName.empty())
    {
        KorvelLuaError(L, "display.save() could not write '': the file name is empty");
        return 0;
    }
    // The name is checked before the capture, so a refused name costs no rendering and leaves no
    // paint to free.
    if (!StaysInDirectory(fileName))
    {
        KorvelLuaError(L, "display.save() could not write '%s': %s", fileName.c_str(),
                       "the name leaves its directory");
        return 0;
    }
    // The file name alone decides the format flag, and Capture needs it before the bitmap is made.
    const bool png = PlatformBitmap::IsPngFileName(fileName.c_str());
    BitmapPaint* paint = display.Capture(object, nullptr, true, png, crop,
                                         hasBackground ? &background : nullptr, nullptr, nullptr);
    display.ForceRender();
    if (!paint)
    {
        KorvelLuaError(L, "display.save() unable to capture screen. The platform or device might "
                          "not be supported");
        return 0;
    }
    // No image object takes this paint, so it is owned here and freed on each return below.
    std::unique_ptr<BitmapPaint> owner(paint);
    String path;
    Platform(display).PathForFile(fileName.c_str(), directory, 0, path);
    if (path.IsEmpty())
    {
        KorvelLuaError(L, "display.save() could not write '%s': %s", fileName.c_str(),
                       "no such directory");
        return 0;
    }
    if (!Platform(display).SaveBitmap(BitmapOf(*paint), path.GetString(), quality))
    {
        KorvelLuaError(L, "display.save() could not write '%s': %s", fileName.c_str(),
                       Platform(display).GetLastSaveError());
    }
    return 0;
}

// display.colorSample( x, y, listener ): samples one point and hands the colour to the listener in
// an event; the function itself returns nothing.
int ColorSample(lua_State* L)
{
    const float x = LuaNumber::ToFloatArg(L, 1);
    const float y = LuaNumber::ToFloatArg(L, 2);
    if (!Lua::IsListener(L, 3, "colorSample"))
    {
        return luaL_argerror(L, 3,
                             "ERROR: display.colorSample() requires a function, or an object "
                             "able to respond to colorSample");
    }
    LuaResource listener(LuaContext::GetContext(L)->GetWeakRef(), 3);
    Display& display = LuaLibDisplay::ToDisplay(L);
    // Starts at zero, so the listener gets four zero bytes if the sampling writes nothing.
    unsigned char color[4] = {0, 0, 0, 0};
    display.ColorSample(x, y, color);
    display.ForceRender();
    listener.DispatchEvent(ColorSampleEvent(x, y, color));
    return 0;
}

// Has static storage because RegisterFunctions needs the list to outlive the process; the null
// pair marks its end.
const luaL_Reg kFunctions[] = {
    {"capture", &Capture}, {"captureBounds", &CaptureBounds}, {"captureScreen", &CaptureScreen},
    {"save", &Save},       {"colorSample", &ColorSample},     {nullptr, nullptr},
};

// Runs during static initialisation. The comma expression makes the call and then yields true,
// which gives the otherwise unread constant its value.
[[maybe_unused]] const bool kCaptureFunctionsRegistered =
    (LuaLibDisplay::RegisterFunctions(kFunctions), true);

} // namespace

} // namespace Qel
