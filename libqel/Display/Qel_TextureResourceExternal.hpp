#pragma once

#include "KorvelRendering.h"
#include "Qel_TextureResource.hpp"

namespace Qel
{

class ExternalBitmap;

// A texture a native plugin feeds (`KorvelExternalPushTexture`): its bitmap
// asks the plugin's callbacks for sizes and pixels, and `invalidate` on its
// Lua object asks again.
class TextureResourceExternal : public TextureResource
{
public:
    static TextureResourceExternal* Create(TextureFactory& factory,
                                           const KorvelExternalTextureCallbacks& callbacks,
                                           void* context, bool isRetina);
    ~TextureResourceExternal() override;

    // The runtime is going: finalize now, ask nothing more of the plugin.
    void Teardown() override;

    ExternalBitmap* GetExternalBitmap() const;

    // Lua keys of an external texture object ("width", "height",
    // "invalidate", then the plugin's own); the count pushed.
    static int Index(lua_State* L, TextureResource& resource, const char* key);
    // The plugin's context of the external texture object at index 1, or null.
    static void* GetUserData(lua_State* L);

private:
    TextureResourceExternal(TextureFactory& factory, Texture* texture, ExternalBitmap* bitmap);
};

} // namespace Qel
