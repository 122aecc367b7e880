#pragma once

#include "Qel_SharedPtr.hpp"

#include <cstdint>
#include <string>

struct lua_State;

namespace Qel
{

class BitmapTexture;
class PlatformBitmap;
class Renderer;
class Texture;
class TextureFactory;

// The shareable texture the engine hands around: one renderer texture, the
// CPU bitmap it may read from, and the key the factory knows it by.
class TextureResource
{
public:
    enum Kind
    {
        kImage = 0,
        kCanvas,
        kCapture,
        kExternal,
        kNumKinds, // "all" for ReleaseByType
    };

    static const char* StringForKind(Kind kind);

    // A texture over a platform bitmap; both are owned.
    static TextureResource* NewBitmap(TextureFactory& factory, PlatformBitmap* bitmap,
                                      bool isRetina);

    // Takes the texture and the bitmap (either may be null).
    TextureResource(TextureFactory& factory, Texture* texture, PlatformBitmap* bitmap, Kind kind);
    virtual ~TextureResource();

    TextureResource(const TextureResource&) = delete;
    TextureResource& operator=(const TextureResource&) = delete;

    virtual void Update(Renderer&) {}
    virtual void Teardown() {}
    // Before releaseSelf lets the resource go: a canvas finalizes the
    // display objects drawn into it.
    virtual void FinalizeContents(lua_State*) {}

    const std::string& GetKey() const { return fKey; }
    void SetKey(const std::string& key) { fKey = key; }
    TextureFactory& GetFactory() const { return fFactory; }
    // Paints share the renderer texture; it may outlive this resource (it
    // then keeps what is on the GPU).
    const SharedPtr<Texture>& GetTextureHandle() const { return fTexture; }
    Texture* GetTexture() const { return fTexture.Get(); }
    PlatformBitmap* GetBitmap() const { return fBitmap; }
    Kind GetKind() const { return fKind; }
    std::uint32_t GetWidth() const;
    std::uint32_t GetHeight() const;

    // The texture object Lua sees: the same userdata on every push until it
    // is released or collected.
    void PushProxy(lua_State* L);
    // The Lua object is cut loose (its keys read nil from now on).
    void DetachProxy();
    // releaseSelf: cut the Lua object loose and end the factory's retention.
    void ReleaseSelf();
    // The resource of a texture object at index; null for a released one or
    // for anything that is not a texture object.
    static TextureResource* FromLua(lua_State* L, int index);

protected:
    void SetBitmapTexture(BitmapTexture* texture) { fBitmapTexture = texture; }

private:
    std::string fKey;
    TextureFactory& fFactory;
    SharedPtr<Texture> fTexture;
    PlatformBitmap* fBitmap;
    BitmapTexture* fBitmapTexture;
    Kind fKind;
    TextureResource** fProxySlot;
};

} // namespace Qel
