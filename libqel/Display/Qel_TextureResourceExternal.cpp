/*
 * Wraps a native plugin's callbacks as a texture resource. Create chains the parts together: the
 * bitmap holds the callbacks and context, the texture reads from the bitmap, and the resource is
 * given both. Lua key lookups answer the built-in names first and pass the rest to the plugin.
 */
#include "Qel_TextureResourceExternal.hpp"

#include "Qel_BitmapTexture.hpp"
#include "Qel_Display.hpp"
#include "Qel_ExternalBitmap.hpp"
#include "Qel_TextureFactory.hpp"

#include <lua.hpp>

#include <cstring>

namespace Qel
{

namespace
{

int Invalidate(lua_State* L)
{
    TextureResource* resource = TextureResource::FromLua(L, 1);
    // The function may be called with any texture object, so other kinds are ignored.
    if (resource && resource->GetKind() == TextureResource::kExternal)
    {
        if (Texture* texture = resource->GetTexture())
        {
            texture->Invalidate();
        }
        // The display is invalidated even without a texture, so that a new frame is drawn.
        resource->GetFactory().GetDisplay().Invalidate();
    }
    return 0;
}

} // namespace

TextureResourceExternal*
TextureResourceExternal::Create(TextureFactory& factory,
                                const KorvelExternalTextureCallbacks& callbacks, void* context,
                                bool isRetina)
{
    // Has to exist before the texture, which is constructed on a reference to it.
    ExternalBitmap* bitmap = new ExternalBitmap(callbacks, context);
    BitmapTexture* texture = new BitmapTexture(factory.GetAllocator(), *bitmap);
    texture->SetRetina(isRetina);
    TextureResourceExternal* result = new TextureResourceExternal(factory, texture, bitmap);
    result->SetBitmapTexture(texture);
    return result;
}

TextureResourceExternal::TextureResourceExternal(TextureFactory& factory, Texture* texture,
                                                 ExternalBitmap* bitmap)
    : TextureResource(factory, texture, bitmap, kExternal)
{
}

TextureResourceExternal::~TextureResourceExternal()
{
    // Drops the factory's entry for this key along with the resource.
    GetFactory().RemoveExternalName(GetKey());
}

void TextureResourceExternal::Teardown()
{
    if (ExternalBitmap* bitmap = GetExternalBitmap())
    {
        bitmap->Teardown();
    }
}

ExternalBitmap* TextureResourceExternal::GetExternalBitmap() const
{
    // The cast holds because the constructor accepts only an ExternalBitmap.
    return static_cast<ExternalBitmap*>(GetBitmap());
}

// The resource must be of the external kind, as its bitmap is cast without a check here.
int TextureResourceExternal::Index(lua_State* L, TextureResource& resource, const char* key)
{
    ExternalBitmap* bitmap = static_cast<ExternalBitmap*>(resource.GetBitmap());
    // Tested before the plugin is asked, so a plugin can't replace this key or the two sizes.
    if (!std::strcmp(key, "invalidate"))
    {
        lua_pushcfunction(L, &Invalidate);
        return 1;
    }
    if (bitmap && (!std::strcmp(key, "width") || !std::strcmp(key, "height")))
    {
        // The first letter is enough, since only "width" and "height" get this far.
        lua_pushnumber(L, key[0] == 'w' ? bitmap->Width() : bitmap->Height());
        return 1;
    }
    if (bitmap && bitmap->GetCallbacks().indexField)
    {
        const int top = lua_gettop(L);
        // A plugin that reports 2 but pushes 1 value yields 0, as does a negative count. Trusting
        // the number would return unrelated stack slots to the script.
        const int count = bitmap->GetCallbacks().indexField(L, key, bitmap->GetContext());
        // Only what the plugin really pushed counts.
        return count > 0 && lua_gettop(L) - top >= count ? count : 0;
    }
    return 0;
}

void* TextureResourceExternal::GetUserData(lua_State* L)
{
    TextureResource* resource = TextureResource::FromLua(L, 1);
    if (!resource || resource->GetKind() != kExternal)
    {
        return nullptr;
    }
    ExternalBitmap* bitmap = static_cast<TextureResourceExternal*>(resource)->GetExternalBitmap();
    return bitmap ? bitmap->GetContext() : nullptr;
}

} // namespace Qel
