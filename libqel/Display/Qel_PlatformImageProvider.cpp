/*
 * Turns a picked photo into fields of the Lua event table, which AddFields expects on top of the
 * stack. The bitmap has one owner at a time: the result deletes it unless AddFields has passed it
 * on.
 */
#include "Qel_PlatformImageProvider.hpp"

#include "Qel_BitmapPaint.hpp"
#include "Qel_Display.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibDisplay.hpp"
#include "Qel_PlatformBitmap.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_TextureFactory.hpp"

#include <lua.hpp>

namespace Qel
{

ImageProviderResult::~ImageProviderResult()
{
    delete fBitmap;
}

void ImageProviderResult::AddFields(lua_State* L, void* data)
{
    ImageProviderResult& result = *static_cast<ImageProviderResult*>(data);
    Runtime* runtime = LuaContext::GetRuntime(L);
    if (result.fBitmap && runtime)
    {
        Display& display = runtime->GetDisplay();
        PlatformBitmap* bitmap = result.fBitmap;
        // Cleared before the hand-over so that the destructor does not delete the bitmap a second
        // time.
        result.fBitmap = nullptr;
        BitmapPaint* paint =
            BitmapPaint::NewBitmapFromPlatformBitmap(display.GetTextureFactory(), bitmap, 0);
        // The pushed image lies above the event table, hence index -2. If either step fails,
        // "target" stays unset and "completed" is still written.
        if (paint && LuaLibDisplay::PushImage(L, nullptr, paint, display, nullptr))
        {
            lua_setfield(L, -2, "target");
        }
    }
    lua_pushboolean(L, result.fCompleted);
    lua_setfield(L, -2, "completed");
}

} // namespace Qel
