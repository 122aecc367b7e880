// The texture object of Lua: a userdata over a texture resource answering
// "filename", "baseDir", "type", "releaseSelf", for images "preload",
// "wrapX" and "wrapY", for canvases the keys of
// Qel_TextureResourceCanvasAdapter. A released object reads nil except for
// its methods, which then do nothing.

#include "Qel_Lua.hpp"
#include "Qel_LuaLibSystem.hpp"
#include "Qel_LuaProxyVTable.hpp"
#include "Qel_PlatformBitmap.hpp"
#include "Qel_RenderTypes.hpp"
#include "Qel_TextureFactory.hpp"
#include "Qel_TextureResource.hpp"
#include "Qel_TextureResourceCanvas.hpp"
#include "Qel_TextureResourceCanvasAdapter.hpp"
#include "Qel_TextureResourceCapture.hpp"
#include "Qel_TextureResourceExternal.hpp"
#include "Qel_WeakProxyTable.hpp"

#include <lua.hpp>

#include <cstring>

namespace Qel
{

namespace
{
namespace TextureResourceAdapterLocal
{

// A texture's Lua proxy: the resource (null once released) and its kind,
// which tells what a released texture still answers.
struct ProxyBox
{
    // Must stay the first member: FromLua and Collect read the start of the userdata as a
    // TextureResource pointer.
    TextureResource* resource;
    // Copied from the resource, which can no longer be asked once the pointer is null.
    int kind;
};

const char kMetatable[] = "TextureResource";
// Registry key of the weak table resource -> its userdata.
char sProxiesKey;

// Contents are finalized first, because the second call may delete the resource. On an object
// already released FromLua gives null and nothing happens.
int ReleaseSelf(lua_State* L)
{
    if (TextureResource* resource = TextureResource::FromLua(L, 1))
    {
        resource->FinalizeContents(L);
        resource->ReleaseSelf();
    }
    return 0;
}

int Preload(lua_State* L)
{
    if (TextureResource* resource = TextureResource::FromLua(L, 1))
    {
        // Goes through the key, so the factory looks the texture up again and holds it only weakly
        // until the next Preload.
        resource->GetFactory().QueuePreload(resource->GetKey());
    }
    return 0;
}

int ValueForKey(lua_State* L, TextureResource* resource, const char* key);

// Gives ValueForKey the untyped signature that PushUserdataProperties calls back for each listed
// key.
int ReadKey(lua_State* L, void* object, const char* key)
{
    return ValueForKey(L, static_cast<TextureResource*>(object), key);
}

// The kind's own keys, as "_properties" lists them.
const char* const* KindKeys(int kind, std::uint32_t& count)
{
    // Each list has to match what the kind really answers: a new key must be added both here and
    // where its value is read. The keys that all kinds share are not listed.
    static const char* const kImage[] = {"preload", "wrapX", "wrapY"};
    static const char* const kCanvas[] = {"width",         "height", "pixelWidth", "pixelHeight",
                                          "setBackground", "draw",   "invalidate", "cache",
                                          "anchorX",       "anchorY"};
    static const char* const kCapture[] = {"width", "height", "pixelWidth", "pixelHeight",
                                           "newCaptureEvent"};
    static const char* const kExternal[] = {"width", "height", "invalidate"};
    switch (kind)
    {
    case TextureResource::kImage:
        count = sizeof kImage / sizeof kImage[0];
        return kImage;
    case TextureResource::kCanvas:
        count = sizeof kCanvas / sizeof kCanvas[0];
        return kCanvas;
    case TextureResource::kCapture:
        count = sizeof kCapture / sizeof kCapture[0];
        return kCapture;
    case TextureResource::kExternal:
        count = sizeof kExternal / sizeof kExternal[0];
        return kExternal;
    default:
        count = 0;
        return nullptr;
    }
}

// A living texture answers through ValueForKey, a released one only with the methods below.
// Returning 0 makes Lua read nil.
int Index(lua_State* L)
{
    TextureResource* resource = TextureResource::FromLua(L, 1);
    const char* key = lua_tostring(L, 2);
    if (!resource)
    {
        // Released: data reads nil, but the methods the texture had stay
        // callable (and do nothing) so that a second releaseSelf is harmless.
        if (key && !std::strcmp(key, "releaseSelf"))
        {
            lua_pushcfunction(L, &ReleaseSelf);
            return 1;
        }
        // FromLua has already raised an error for anything but a texture object, so the userdata
        // is a ProxyBox and its stored kind can be read.
        const ProxyBox* box = static_cast<const ProxyBox*>(lua_touserdata(L, 1));
        if (key && !std::strcmp(key, "preload") && box->kind == TextureResource::kImage)
        {
            lua_pushcfunction(L, &Preload);
            return 1;
        }
        return 0;
    }
    if (!key)
    {
        return 0;
    }
    const int n = ValueForKey(L, resource, key);
    // Asked only after ValueForKey found nothing, so a kind that answers "_properties" itself
    // takes precedence over the lists here.
    if (n == 0 && !std::strcmp(key, "_properties"))
    {
        std::uint32_t count = 0;
        const char* const* keys = KindKeys(resource->GetKind(), count);
        return keys ? LuaProxyVTable::PushUserdataProperties(L, resource, &ReadKey, keys, count)
                    : 0;
    }
    return n;
}

// Returns the number of values pushed, 0 for an unknown key. The shared keys are tested first, so
// no kind can override them; after that each kind sees only its own keys. For example "width" on
// an image falls through to 0.
int ValueForKey(lua_State* L, TextureResource* resource, const char* key)
{
    if (!std::strcmp(key, "filename"))
    {
        lua_pushstring(L, resource->GetKey().c_str());
    }
    else if (!std::strcmp(key, "baseDir"))
    {
        LuaLibSystem::PushDirectory(L, LuaLibSystem::kVirtualTexturesDir);
    }
    else if (!std::strcmp(key, "type"))
    {
        const char* name = TextureResource::StringForKind(resource->GetKind());
        lua_pushstring(L, name ? name : "unknown");
    }
    else if (!std::strcmp(key, "releaseSelf"))
    {
        lua_pushcfunction(L, &ReleaseSelf);
    }
    else if (resource->GetKind() == TextureResource::kExternal)
    {
        return TextureResourceExternal::Index(L, *resource, key);
    }
    else if (resource->GetKind() == TextureResource::kCapture)
    {
        const TextureResourceCapture* capture =
            static_cast<const TextureResourceCapture*>(resource);
        if (!std::strcmp(key, "width"))
            lua_pushnumber(L, capture->GetContentWidth());
        else if (!std::strcmp(key, "height"))
            lua_pushnumber(L, capture->GetContentHeight());
        else if (!std::strcmp(key, "pixelWidth"))
            lua_pushinteger(L, capture->GetPixelWidth());
        else if (!std::strcmp(key, "pixelHeight"))
            lua_pushinteger(L, capture->GetPixelHeight());
        else if (!std::strcmp(key, "newCaptureEvent"))
            lua_pushcfunction(L, &TextureResourceCapture::NewCaptureEvent);
        else
            return 0;
    }
    else if (resource->GetKind() == TextureResource::kCanvas)
    {
        return TextureResourceCanvasAdapter::ValueForKey(
            L, static_cast<const TextureResourceCanvas&>(*resource), key);
    }
    else if (resource->GetKind() != TextureResource::kImage)
    {
        return 0;
    }
    else if (!std::strcmp(key, "preload"))
    {
        lua_pushcfunction(L, &Preload);
    }
    else if (!std::strcmp(key, "wrapX") || !std::strcmp(key, "wrapY"))
    {
        const PlatformBitmap* bitmap = resource->GetBitmap();
        // An image resource can exist without a bitmap, like the default white texture; its wrap
        // keys then read nil.
        if (!bitmap)
        {
            return 0;
        }
        // The two names differ only in their fifth character, so index 4 picks the axis.
        lua_pushstring(
            L, RenderTypes::StringForTextureWrap(key[4] == 'X' ? bitmap->fWrapX : bitmap->fWrapY));
    }
    else
    {
        return 0;
    }
    return 1;
}

int NewIndex(lua_State* L)
{
    TextureResource* resource = TextureResource::FromLua(L, 1);
    // The type is checked first because lua_tostring would turn a number key into a string in
    // place; number keys are ignored here.
    const char* key = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
    // Only canvases take assignments. On other kinds and on released textures they are dropped
    // without an error. The 3 below is the stack index of the assigned value.
    if (resource && key && resource->GetKind() == TextureResource::kCanvas)
    {
        TextureResourceCanvasAdapter::SetValueForKey(
            L, static_cast<TextureResourceCanvas&>(*resource), key, 3);
    }
    return 0;
}

// Runs when Lua collects the userdata. Detaching clears the resource's pointer into that memory
// before it is freed, and the next push then builds a new object. A released texture has a null
// slot and needs nothing.
int Collect(lua_State* L)
{
    // Only its own kind: through the debug library a script can call this
    // with any value.
    TextureResource** slot = static_cast<TextureResource**>(Lua::TestUserdata(L, 1, kMetatable));
    if (slot && *slot)
    {
        (*slot)->DetachProxy();
    }
    return 0;
}

const luaL_Reg kMethods[] = {
    {"__index", &Index}, {"__newindex", &NewIndex}, {"__gc", &Collect}, {nullptr, nullptr}};

} // namespace TextureResourceAdapterLocal
} // namespace

void TextureResource::PushProxy(lua_State* L)
{
    using namespace TextureResourceAdapterLocal;
    // The slot can still be set while the weak table no longer gives the userdata, for instance
    // when it is waiting for its finalizer. The old box is then cut off first, so that its late
    // __gc finds null and does not detach the new object.
    if (fProxySlot)
    {
        if (WeakProxyTable::PushRecorded(L, &sProxiesKey, this, fProxySlot))
        {
            return;
        }
        DetachProxy();
    }
    ProxyBox* box =
        static_cast<ProxyBox*>(WeakProxyTable::NewBox(L, sizeof(ProxyBox), kMetatable, kMethods));
    box->resource = this;
    box->kind = GetKind();
    // Points into memory owned by Lua, so it must be cleared before the userdata is freed; Collect
    // does this.
    fProxySlot = &box->resource;
    WeakProxyTable::Record(L, &sProxiesKey, this);
}

// Clears both directions: the box forgets the resource and the resource forgets the box. Calling
// it again does nothing, which lets releaseSelf, the collector and the destructor all use it.
void TextureResource::DetachProxy()
{
    if (fProxySlot)
    {
        *fProxySlot = nullptr;
        fProxySlot = nullptr;
    }
}

void TextureResource::ReleaseSelf()
{
    // Done before the release, since this object may be gone afterwards. If a paint or another
    // holder keeps the resource alive, the old Lua object still reads as released.
    DetachProxy();
    // May delete this when the factory held the last reference.
    fFactory.Release(std::string(fKey));
}

TextureResource* TextureResource::FromLua(lua_State* L, int index)
{
    using namespace TextureResourceAdapterLocal;
    // Raises a Lua error when the value is not a texture object, so null comes back only for a
    // released one.
    TextureResource** slot = static_cast<TextureResource**>(luaL_checkudata(L, index, kMetatable));
    return slot ? *slot : nullptr;
}

} // namespace Qel
