// display.newImage and display.newImageRect: image files and image-sheet frames.

#include "KorvelLua.h"
#include "Qel_BitmapPaint.hpp"
#include "Qel_Display.hpp"
#include "Qel_DisplayDefaults.hpp"
#include "Qel_ImageFrame.hpp"
#include "Qel_ImageSheet.hpp"
#include "Qel_ImageSheetPaint.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibDisplay.hpp"
#include "Qel_LuaLibSystem.hpp"
#include "Qel_LuaNumber.hpp"
#include "Qel_PlatformBitmap.hpp"
#include "Qel_RectObject.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_Texture.hpp"
#include "Qel_TextureFactory.hpp"

#include <lua.hpp>

namespace Qel
{

namespace
{

// A bitmap that decoded to nothing (a damaged file) still makes an object.
void WarnIfEmpty(lua_State* L, const BitmapPaint& paint, const char* fileName)
{
    const PlatformBitmap* bitmap = paint.GetBitmap();
    // A paint without a bitmap is passed over; an empty one only draws a warning and creation goes
    // on.
    if (bitmap && PlatformBitmap::SizeInBytes(*bitmap) == 0)
    {
        KorvelLuaWarning(L, "file '%s' does not contain a valid image", fileName);
    }
}

// The 1-based frame index at index, raised to 1 with a warning.
int ReadFrameIndex(lua_State* L, int index)
{
    int frame = LuaNumber::ToInt(L, index);
    // Zero and negative values both become 1; the upper limit depends on the sheet and is not
    // checked here.
    if (frame < 1)
    {
        KorvelLuaWarning(L,
                         "display.newImage( imageGroup, frameIndex ) given an invalid frameIndex "
                         "(%d). Defaulting to 1",
                         frame);
        frame = 1;
    }
    return frame;
}

// Fills a new rectangle of w x h with paint and pushes it; nothing (and
// both deleted) when it cannot be pushed.
RectObject* PushFramed(lua_State* L, Display& display, GroupObject* parent, Paint* paint, float w,
                       float h, ObjectFactory::Sized factory)
{
    Qel_Allocator* allocator = LuaContext::GetAllocator(L);
    RectObject* rect = factory ? factory(allocator, w, h) : RectObject::NewRect(allocator, w, h);
    if (LuaLibDisplay::AssignParentAndPush(L, display, rect, parent) < 1)
    {
        // The paint has not been attached to rect yet, so each needs its own delete.
        delete rect;
        delete paint;
        return nullptr;
    }
    rect->SetFill(paint);
    rect->SetClassName("ImageObject");
    return rect;
}

// Creates an image object from a file or a sheet frame; its size comes from the image, not from
// arguments. Some arguments are optional, so i is the index of the next unread one: for (group,
// "a.png", 10, 20, true) the name is at 2, the position at 3 and 4, and the flag is read at 5.
// Returning 0 gives Lua no value.
int NewImage(lua_State* L)
{
    Display& display = LuaLibDisplay::ToDisplay(L);
    auto factory = display.TakePendingFactory<ObjectFactory::Sized>(ObjectFactory::kImage);
    int i = 1;
    GroupObject* parent = LuaLibDisplay::GetParentArg(L, i);
    // lua_isstring also accepts a number, which lua_tostring turns into a string in place.
    if (lua_isstring(L, i))
    {
        const char* fileName = lua_tostring(L, i);
        ++i;
        int directory = LuaLibSystem::kResourceDir;
        if (lua_islightuserdata(L, i))
        {
            directory = LuaLibSystem::ToDirectory(L, i);
            ++i;
        }
        // The position counts only as a pair. With a single number i stays put, so the boolean
        // test below sees that number and the flag stays off.
        const bool hasPosition = lua_isnumber(L, i) && lua_isnumber(L, i + 1);
        float position[2] = {0.f, 0.f};
        if (hasPosition)
        {
            position[0] = float(lua_tonumber(L, i));
            position[1] = float(lua_tonumber(L, i + 1));
            i += 2;
        }
        int flags = 0;
        if (lua_isboolean(L, i) && lua_toboolean(L, i))
        {
            flags |= TextureFactory::kFullResolutionFlag;
        }
        BitmapPaint* paint =
            BitmapPaint::NewBitmap(display.GetRuntime(), fileName, directory, flags);
        if (!paint)
        {
            return 0;
        }
        WarnIfEmpty(L, *paint, fileName);
        // PushImage takes charge of the paint and deletes it on failure, so nothing is left to
        // free here. A null position skips the move to a given place.
        return LuaLibDisplay::PushImage(L, hasPosition ? position : nullptr, paint, display, parent,
                                        factory)
                   ? 1
                   : 0;
    }
    if (lua_isuserdata(L, i))
    {
        ImageSheetHandle sheet = ImageSheet::CheckUserdata(L, i);
        if (sheet.IsNull())
        {
            return 0;
        }
        // Clamping needs at least one frame: with none the upper limit would be 0 and the index
        // passed on -1.
        if (sheet->GetNumFrames() < 1)
        {
            KorvelLuaError(L, "display.newImage() given an image sheet without frames");
            return 0;
        }
        int frame = ReadFrameIndex(L, i + 1);
        // Too large an index falls back to the last frame: 12 on a sheet of 8 becomes 8, passed on
        // as 7 because the paint counts from 0.
        if (frame > sheet->GetNumFrames())
        {
            KorvelLuaWarning(L,
                             "display.newImage( imageGroup, frameIndex ) given an invalid "
                             "frameIndex (%d). Defaulting to max frame",
                             frame);
            frame = sheet->GetNumFrames();
        }
        ImageSheetPaint* paint =
            ImageSheetPaint::NewBitmapWithFrame(LuaContext::GetAllocator(L), sheet, frame - 1);
        if (!paint)
        {
            return 0;
        }
        const ImageFrame* imageFrame = paint->GetImageFrame();
        const float w = float(imageFrame->GetWidth());
        const float h = float(imageFrame->GetHeight());
        RectObject* rect = PushFramed(L, display, parent, paint, w, h, factory);
        if (!rect)
        {
            return 0;
        }
        // Unlike the file branch, a missing position here still places the object, with its top
        // left corner at 0, 0.
        float x = 0.f;
        float y = 0.f;
        if (lua_isnumber(L, i + 2) && lua_isnumber(L, i + 3))
        {
            x = float(lua_tonumber(L, i + 2));
            y = float(lua_tonumber(L, i + 3));
        }
        LuaLibDisplay::MoveTopLeft(display, *rect, x, y, w, h);
        return 1;
    }
    // i counts the parent group if there was one, so the number matches the caller's argument
    // list.
    KorvelLuaError(L,
                   "display.newImage() bad argument #%d: filename or image sheet expected, but "
                   "got %s",
                   i, luaL_typename(L, i));
    return 0;
}

// Like NewImage, but width and height are required and set the object's size whatever the image
// measures; no position is read.
int NewImageRect(lua_State* L)
{
    Display& display = LuaLibDisplay::ToDisplay(L);
    auto factory = display.TakePendingFactory<ObjectFactory::Sized>(ObjectFactory::kImageRect);
    int i = 1;
    GroupObject* parent = LuaLibDisplay::GetParentArg(L, i);
    // Stricter than NewImage: a number is not taken as a file name.
    if (lua_type(L, i) == LUA_TSTRING)
    {
        const char* fileName = lua_tostring(L, i);
        ++i;
        int directory = LuaLibSystem::kResourceDir;
        if (lua_islightuserdata(L, i))
        {
            directory = LuaLibSystem::ToDirectory(L, i);
            ++i;
        }
        for (int k = 0; k < 2; ++k)
        {
            if (!lua_isnumber(L, i + k))
            {
                KorvelLuaError(L,
                               "display.newImageRect() bad argument #%d: %s expected, but got %s",
                               i + k, k == 0 ? "width" : "height", luaL_typename(L, i + k));
                return 0;
            }
        }
        float w = 0.f;
        float h = 0.f;
        const bool widthOk = LuaNumber::ToFiniteFloat(lua_tonumber(L, i), w);
        const bool heightOk = LuaNumber::ToFiniteFloat(lua_tonumber(L, i + 1), h);
        if (!widthOk || !heightOk)
        {
            // Width is reported first if both fail. In (group, "a.png", 50, 1/0) i is 3, so the
            // message names argument 4, the height.
            KorvelLuaError(L, "display.newImageRect() bad argument #%d: %s must be a finite number",
                           widthOk ? i + 1 : i, widthOk ? "height" : "width");
            return 0;
        }
        // Both flags are always passed, whereas newImage sets only the full resolution one, and on
        // request.
        BitmapPaint* paint = BitmapPaint::NewBitmap(display.GetRuntime(), fileName, directory,
                                                    TextureFactory::kScaledImageLookupFlag |
                                                        TextureFactory::kFullResolutionFlag);
        if (!paint)
        {
            return 0;
        }
        WarnIfEmpty(L, *paint, fileName);
        Qel_Allocator* allocator = LuaContext::GetAllocator(L);
        RectObject* rect =
            factory ? factory(allocator, w, h) : RectObject::NewRect(allocator, w, h);
        if (LuaLibDisplay::AssignParentAndPush(L, display, rect, parent) < 1)
        {
            delete rect;
            delete paint;
            return 0;
        }
        rect->SetFill(paint);
        rect->SetClassName("ImageObject");
        return 1;
    }
    if (lua_isuserdata(L, i))
    {
        ImageSheetHandle sheet = ImageSheet::CheckUserdata(L, i);
        if (sheet.IsNull())
        {
            return 0;
        }
        if (sheet->GetNumFrames() < 1)
        {
            KorvelLuaError(L, "display.newImageRect() given an image sheet without frames");
            return 0;
        }
        const int frame = ReadFrameIndex(L, i + 1);
        // The frame index sits at i + 1, so width and height are at i + 2 and i + 3.
        for (int k = 2; k < 4; ++k)
        {
            if (!lua_isnumber(L, i + k))
            {
                KorvelLuaError(L,
                               "display.newImageRect() bad argument #%d: %s expected, but got %s",
                               i + k, k == 2 ? "width" : "height", luaL_typename(L, i + k));
                return 0;
            }
        }
        ImageSheetPaint* paint =
            ImageSheetPaint::NewBitmapWithFrame(LuaContext::GetAllocator(L), sheet, frame - 1);
        if (!paint)
        {
            return 0;
        }
        return PushFramed(L, display, parent, paint, float(lua_tonumber(L, i + 2)),
                          float(lua_tonumber(L, i + 3)), factory)
                   ? 1
                   : 0;
    }
    KorvelLuaError(L,
                   "display.newImageRect() bad argument #%d: filename or image sheet expected, "
                   "but got %s",
                   i, luaL_typename(L, i));
    return 0;
}

// The null pair ends the list, as is usual for Lua's registration arrays.
const luaL_Reg kImageCreators[] = {
    {"newImage", &NewImage},
    {"newImageRect", &NewImageRect},
    {nullptr, nullptr},
};

// Registration happens while static objects are initialised; the comma operator discards the
// call's result and yields true, so there is a constant to initialise. kImageCreators holds only
// constant addresses and is ready by then.
[[maybe_unused]] const bool kImageCreatorsRegistered =
    (LuaLibDisplay::RegisterFunctions(kImageCreators), true);

} // namespace

// Builds the object at the image's size and leaves it on the Lua stack. It takes over paint either
// way: set as the rectangle's fill on success, deleted on failure, when null is returned.
DisplayObject* LuaLibDisplay::PushImage(lua_State* L, const float* position, BitmapPaint* paint,
                                        Display& display, GroupObject* parent,
                                        ObjectFactory::Sized factory)
{
    float w = 0.f;
    float h = 0.f;
    // The bitmap's size wins; the texture's is used only without a bitmap, and with neither the
    // object is 0 by 0.
    if (const PlatformBitmap* bitmap = paint->GetBitmap())
    {
        w = float(bitmap->Width());
        h = float(bitmap->Height());
    }
    else if (const Texture* texture = paint->GetTexture())
    {
        w = float(texture->GetWidth());
        h = float(texture->GetHeight());
    }
    Qel_Allocator* allocator = LuaContext::GetAllocator(L);
    RectObject* rect = factory ? factory(allocator, w, h) : RectObject::NewRect(allocator, w, h);
    if (AssignParentAndPush(L, display, rect, parent) < 1)
    {
        delete rect;
        delete paint;
        return nullptr;
    }
    if (position)
    {
        LuaLibDisplay::MoveTopLeft(display, *rect, position[0], position[1], w, h);
    }
    rect->SetFill(paint);
    rect->SetClassName("ImageObject");
    return rect;
}

} // namespace Qel
