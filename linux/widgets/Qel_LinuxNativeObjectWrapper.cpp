/*
 * Lets a plugin put its own view on the overlay through a record of C callbacks.
 * KorvelPushNativeObject checks the arguments, builds the object on the running platform's overlay
 * and pushes it to Lua. Property reads and writes go to the plugin first and reach the base object
 * when it gives no answer. Refresh and Paint share one pixel buffer, which DrawPicture sizes to
 * the frame and hands to the plugin to fill.
 */
#include "widgets/Qel_LinuxNativeObjectWrapper.hpp"

#include "Qel_Display.hpp"
#include "Qel_LinuxLog.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_LuaLibDisplay.hpp"
#include "Qel_NativeObjectProxyVTable.hpp"
#include "Qel_Runtime.hpp"
#include "app/Qel_LinuxPlatform.hpp"

#include <lua.hpp>

#include <cmath>
#include <cstddef>
#include <cstring>

namespace Qel
{

LinuxNativeObjectWrapper::LinuxNativeObjectWrapper(const Rect& bounds, OverlayLayer& overlay,
                                                   const KorvelNativeObjectCallbacks& callbacks)
    : LinuxDisplayObject(bounds, overlay), fCallbacks(callbacks)
{
}

LinuxNativeObjectWrapper::~LinuxNativeObjectWrapper()
{
    if (fCallbacks.release)
    {
        fCallbacks.release(fCallbacks.context);
    }
}

const LuaProxyVTable& LinuxNativeObjectWrapper::ProxyVTable() const
{
    return NativeObjectProxyVTable::Constant();
}

int LinuxNativeObjectWrapper::ValueForKey(lua_State* L, const char* key) const
{
    if (fCallbacks.getValue)
    {
        const int top = lua_gettop(L);
        const int n = fCallbacks.getValue(fCallbacks.context, L, key);
        // Only what really is on the stack counts.
        const int pushed = lua_gettop(L) - top;
        // The plugin's count and the real growth of the stack can differ, and the smaller one
        // wins: a return of 1 after 3 pushes drops the top 2, a return of 3 after 1 push yields 1.
        // If either is zero or less, the old top is restored so that the base object starts from a
        // clean stack.
        if (n > 0 && pushed > 0)
        {
            if (n < pushed)
            {
                lua_pop(L, pushed - n);
            }
            return n < pushed ? n : pushed;
        }
        lua_settop(L, top);
    }
    return LinuxDisplayObject::ValueForKey(L, key);
}

bool LinuxNativeObjectWrapper::SetValueForKey(lua_State* L, const char* key, int valueIndex)
{
    if (fCallbacks.setValue && fCallbacks.setValue(fCallbacks.context, L, key, valueIndex))
    {
        return true;
    }
    return LinuxDisplayObject::SetValueForKey(L, key, valueIndex);
}

int LinuxNativeObjectWrapper::GetNativeProperty(lua_State* L, const char* key) const
{
    const int n = ValueForKey(L, key);
    return n > 0 ? n : LinuxDisplayObject::GetNativeProperty(L, key);
}

bool LinuxNativeObjectWrapper::SetNativeProperty(lua_State* L, const char* key, int valueIndex)
{
    return SetValueForKey(L, key, valueIndex) ||
           LinuxDisplayObject::SetNativeProperty(L, key, valueIndex);
}

bool LinuxNativeObjectWrapper::DrawPicture()
{
    // The plugin draws its whole picture: one larger than this many
    // pixels (a script's width of a million) is not drawn at all.
    const double kMaxPixels = 4096.0 * 4096.0;
    const double fw = std::ceil(double(FrameWidth()));
    const double fh = std::ceil(double(FrameHeight()));
    // Written as negations so that a NaN size fails too. Testing the doubles before the casts
    // keeps the int conversions in range and the buffer at 64 MiB or less.
    if (!(fw >= 1.0) || !(fh >= 1.0) || !(fw * fh <= kMaxPixels))
    {
        return false;
    }
    const int w = int(fw);
    const int h = int(fh);
    bool fresh = false;
    // A frame of 100.2 by 50 becomes 101 by 50, which is 20200 bytes. While the size stays the
    // same the plugin gets its previous pixels back, not a cleared buffer.
    if (w != fWidth || h != fHeight)
    {
        fWidth = w;
        fHeight = h;
        fPixels.assign(std::size_t(w) * std::size_t(h) * 4u, 0);
        fresh = true;
    }
    // The callback runs before fresh is looked at, so a resized buffer is filled in the same call.
    // A resize counts as a change even when the plugin reports none.
    const bool changed =
        fCallbacks.draw && fCallbacks.draw(fCallbacks.context, fPixels.data(), w, h);
    return fresh || changed;
}

bool LinuxNativeObjectWrapper::Refresh()
{
    return DrawPicture();
}

void LinuxNativeObjectWrapper::Paint(OverlayImage& image)
{
    if (fWidth != image.Width() || fHeight != image.Height() || fPixels.empty())
    {
        DrawPicture();
    }
    // Checked again because DrawPicture may refuse the size, or the frame may differ from the
    // image.
    if (fWidth == image.Width() && fHeight == image.Height() && !fPixels.empty())
    {
        image.CopyPicture(fPixels.data(), fWidth, fHeight, std::size_t(fWidth) * 4, 4);
    }
}

} // namespace Qel

using Qel::LinuxNativeObjectWrapper;

KORVEL_EXPORT int KorvelPushNativeObject(lua_State* L, KorvelNativeRect bounds,
                                         const KorvelNativeObjectCallbacks* callbacks)
{
    if (!L || !(bounds.width > 0.0) || !(bounds.height > 0.0))
    {
        return 0;
    }
    // The object copies the whole record by value, so a shorter one would be read past its end. A
    // longer record passes and its extra tail is ignored.
    if (!callbacks || callbacks->size < sizeof(KorvelNativeObjectCallbacks))
    {
        QEL_LINUX_LOG("ERROR: KorvelPushNativeObject() needs a callbacks record of at least %zu "
                      "bytes",
                      sizeof(KorvelNativeObjectCallbacks));
        return 0;
    }
    Qel::Runtime* runtime = Qel::LuaContext::GetRuntime(L);
    const auto* platform =
        runtime ? dynamic_cast<const Qel::LinuxPlatform*>(&runtime->Platform()) : nullptr;
    if (!platform)
    {
        QEL_LINUX_LOG("ERROR: KorvelPushNativeObject() called on a Lua state that no running game "
                      "owns");
        return 0;
    }
    const double values[4] = {bounds.x, bounds.y, bounds.x + bounds.width,
                              bounds.y + bounds.height};
    for (double v : values)
    {
        if (!std::isfinite(v) || std::fabs(v) > 1e30)
        {
            return 0; // no finite rectangle, no object
        }
    }
    const Qel::Rect rect(static_cast<float>(values[0]), static_cast<float>(values[1]),
                         static_cast<float>(values[2]), static_cast<float>(values[3]));
    Qel::Display& display = runtime->GetDisplay();
    // From here the object holds the callbacks, so the delete below also runs the plugin's
    // release. The earlier returns leave the context with the caller.
    auto* object = new LinuxNativeObjectWrapper(rect, platform->GetOverlay(), *callbacks);
    object->InitializeContentScale(display);
    object->SetHandle(Qel::LuaContext::GetContext(L)->GetWeakRef());
    const int pushed = Qel::LuaLibDisplay::AssignParentAndPush(L, display, object, nullptr);
    if (pushed < 1)
    {
        delete object;
        return 0;
    }
    object->Initialize();
    return pushed;
}
