#pragma once

#include "KorvelRendering.h"
#include "Qel_SharedPtr.hpp"
#include "Qel_TextureResource.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

struct Qel_Allocator;

namespace Qel
{

class Display;
class PlatformBitmap;
class PlatformFont;
class Renderer;

// Where the display's texture resources come from. Users of the same key
// share one resource; the cache is weak, so a texture lives only as long as
// someone (a paint, a sheet, or the retained map) holds it.
class TextureFactory
{
public:
    typedef SharedPtr<TextureResource> Handle;

    // Load flags (also set as properties of loaded bitmaps).
    enum LoadFlags
    {
        kPremultipliedFlag = 0x1,
        kFullResolutionFlag = 0x2,
        kUprightFlag = 0x4,
        kScaledImageLookupFlag = 0x8,
    };

    explicit TextureFactory(Display& display);
    ~TextureFactory();

    TextureFactory(const TextureFactory&) = delete;
    TextureFactory& operator=(const TextureFactory&) = delete;

    Handle Find(const std::string& key);
    // An image file; baseDirectory -1 takes fileName as a path. Missing
    // files warn "Failed to find image"; undecodable ones give an empty
    // bitmap (callers report it).
    Handle FindOrCreate(const char* fileName, int baseDirectory, int loadFlags, bool isMask);
    // Takes the bitmap.
    Handle FindOrCreate(PlatformBitmap* bitmap, bool cacheIt);
    Handle CreateFromBitmap(const std::string& key, PlatformBitmap* bitmap, bool cacheIt,
                            bool retina);
    PlatformBitmap* LoadBitmap(const char* path, int loadFlags, bool isMask);

    // A capture texture ("korvel://FBOcap_<n>", n from 1), cached under
    // its key; pixel sizes are clamped to 1..the largest texture.
    Handle CreateCapture(int pixelWidth, int pixelHeight, float width, float height);

    // A canvas texture under key (the living one when the key is taken);
    // sizes are used as given (callers clamp them).
    Handle CreateCanvas(const std::string& key, float width, float height, int pixelWidth,
                        int pixelHeight, bool isMask);

    // Render-target pixel sizes in 1..maxSize, clamped before they become
    // integers (NaN counts as 1); true when either one had to change.
    static bool ClampTargetSize(double width, double height, int maxSize, int& pixelWidth,
                                int& pixelHeight);
    // A texture fed by a native plugin, cached and known by name; an
    // existing retained one of that name is returned as it is.
    Handle CreateExternal(const std::string& name, const KorvelExternalTextureCallbacks& callbacks,
                          void* context);
    void AddExternalName(const std::string& name) { fExternalNames.insert(name); }
    void RemoveExternalName(const std::string& name) { fExternalNames.erase(name); }
    // Every live external texture finalizes now (the runtime is going, its
    // Lua state still open); they ask the plugins nothing more.
    void TeardownExternalTextures();

    // The shared 1x1 opaque white texture.
    Handle GetDefault();
    // The shared camera texture; source 1 is the front camera.
    Handle GetVideo();
    void SetVideoSource(int source);
    // Text rendered by the platform, in an uncached image resource (empty
    // when the platform renders nothing).
    Handle CreateTextBitmap(const char* text, const PlatformFont& font, float width, float height,
                            const char* alignment, float& baselineOffset);

    void Retain(const Handle& resource);
    bool Release(const std::string& key);
    void ReleaseByType(int kind);

    void QueuePreload(const std::string& key);
    void Preload(Renderer& renderer);
    void QueueUpdate(const std::string& key);
    void UpdateTextures(Renderer& renderer);

    void Register(const TextureResource& resource);
    void Unregister(const TextureResource& resource);
    // A texture that goes takes its name out of the cache, unless a newer
    // texture holds that name by now: the names of canvases are never looked
    // up again, and the cache grew by one for every canvas a game made.
    void Forget(const std::string& key);
    // Names in the cache (for tests).
    std::size_t CachedCount() const { return fCache.size(); }
    int GetTextureMemoryUsed() const { return fTextureMemoryUsed; }

    Display& GetDisplay() const { return fDisplay; }
    Qel_Allocator* GetAllocator() const;

private:
    std::map<std::string, Handle> fRetained;
    std::set<std::string> fUpdateKeys;
    std::map<std::string, WeakPtr<TextureResource>> fCache;
    std::set<std::string> fExternalNames;
    std::vector<WeakPtr<TextureResource>> fPreloadQueue;
    Display& fDisplay;
    WeakPtr<TextureResource> fDefaultTexture;
    WeakPtr<TextureResource> fVideoTexture;
    int fVideoSource;
    int fTextureMemoryUsed;
    unsigned fCaptureCount = 0;
};

} // namespace Qel
