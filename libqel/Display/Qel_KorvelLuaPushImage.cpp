// KorvelLuaPushImage: an image object over pixels a native plugin hands in.

#include "KorvelLua.h"
#include "KorvelRendering.h"
#include "Qel_BitmapPaint.hpp"
#include "Qel_Display.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibDisplay.hpp"
#include "Qel_MemoryBitmap.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_TextureFactory.hpp"

#include <lua.hpp>

#include <cstdint>
#include <cstring>

using namespace Qel;

// Copies the caller's pixels into a new RGBA bitmap, wraps that in a paint and pushes an image
// object. The result is the number of Lua values pushed, so 0 means failure with nothing for the
// script. The source is read only during the copy.
KORVEL_EXPORT int KorvelLuaPushImage(lua_State* L, const void* pixels, int width, int height,
                                     int stride, int format)
{
    Runtime* runtime = L ? LuaContext::GetRuntime(L) : nullptr;
    const int bpp = KorvelExternalFormatBPP(format);
    // The size limits come before the stride test, so width * bpp is computed on a bounded width.
    // The stride is in bytes and may exceed the row's pixels, which allows padded rows.
    if (!runtime || !pixels || width <= 0 || height <= 0 || width > 16384 || height > 16384 ||
        stride < width * bpp)
    {
        return 0;
    }
    // Premultiplied RGBA, as every image the engine draws.
    MemoryBitmap* bitmap = new MemoryBitmap(runtime->Allocator(), std::uint32_t(width),
                                            std::uint32_t(height), PlatformBitmap::kRGBA);
    std::uint8_t* out = bitmap->GetWritableBits();
    if (!out)
    {
        delete bitmap;
        return 0;
    }
    const std::uint8_t* src = static_cast<const std::uint8_t*>(pixels);
    for (int y = 0; y < height; ++y)
    {
        // Multiplied as size_t, because y * stride could exceed int.
        const std::uint8_t* row = src + std::size_t(y) * std::size_t(stride);
        for (int x = 0; x < width; ++x, out += 4)
        {
            const std::uint8_t* p = row + std::size_t(x) * std::size_t(bpp);
            if (bpp == 1)
            {
                // One grey byte fills all three colours; with alpha 255, premultiplying would
                // change nothing.
                out[0] = out[1] = out[2] = p[0];
                out[3] = 255;
            }
            else if (bpp == 3)
            {
                out[0] = p[0];
                out[1] = p[1];
                out[2] = p[2];
                out[3] = 255;
            }
            else
            {
                const unsigned a = p[3];
                for (int c = 0; c < 3; ++c)
                {
                    // Adding 127 rounds to the nearest value: 200 at alpha 128 gives (25600 + 127)
                    // / 255 = 100. Full colour at full alpha stays 255.
                    out[c] = std::uint8_t((p[c] * a + 127u) / 255u);
                }
                out[3] = std::uint8_t(a);
            }
        }
    }
    bitmap->SetProperty(PlatformBitmap::kIsPremultiplied, true);
    Display& display = runtime->GetDisplay();
    BitmapPaint* paint =
        BitmapPaint::NewBitmapFromPlatformBitmap(display.GetTextureFactory(), bitmap, 0);
    if (!paint)
    {
        return 0;
    }
    return LuaLibDisplay::PushImage(L, nullptr, paint, display, nullptr) ? 1 : 0;
}
