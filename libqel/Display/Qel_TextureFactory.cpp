/*
 * Makes texture resources and hands a living one out again to later callers of the same key. An
 * image request becomes a path, then a key; the platform decodes the file only when the weak cache
 * holds no living texture for that key. The retained map holds strong references, which keep a
 * texture alive until its release. Resources call back into the factory when they are built and
 * destroyed, so it must outlive them. Preload and update requests wait in queues until a renderer
 * is passed in.
 */
#include "Qel_TextureFactory.hpp"

#include "Qel_FileUtils.hpp"

#include "KorvelLua.h"
#include "Qel_Display.hpp"
#include "Qel_DisplayDefaults.hpp"
#include "Qel_MPlatform.hpp"
#include "Qel_PlatformBitmap.hpp"
#include "Qel_Renderer.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_String.hpp"
#include "Qel_Texture.hpp"
#include "Qel_TextureResourceCanvas.hpp"
#include "Qel_TextureResourceCapture.hpp"
#include "Qel_TextureResourceExternal.hpp"

#include <algorithm>
#include <cstdio>

namespace Qel
{

namespace
{

const int kVirtualTexturesDir = 10;

// A file gives different pixels as a mask (one byte a pixel) and when it is
// reduced to the screen: each variant has its own key, the file's path with
// these appended (never part of a path). The full-size image keeps the bare
// path, the key texture objects of graphics.newTexture report.
const char kMaskKeySuffix[] = "\n(mask)";
const char kReducedKeySuffix[] = "\n(reduced)";

// The reduced suffix must come last: Forget finds the alias of a full-size key by appending it.
// For "a.png" as a reduced mask the key is "a.png\n(mask)\n(reduced)".
std::string VariantKey(const std::string& path, bool isMask, bool reduced)
{
    return path + (isMask ? kMaskKeySuffix : "") + (reduced ? kReducedKeySuffix : "");
}

} // namespace

TextureFactory::TextureFactory(Display& display)
    : fDisplay(display), fVideoSource(0), fTextureMemoryUsed(0)
{
}

// Dropping the retained handles can destroy resources, whose destructors call Forget and so reach
// into fCache. Left to the members' own destruction, fCache would go before fRetained, because it
// is declared later.
TextureFactory::~TextureFactory()
{
    fPreloadQueue.clear();
    fRetained.clear();
    fCache.clear();
}

Qel_Allocator* TextureFactory::GetAllocator() const
{
    return fDisplay.GetRuntime().Allocator();
}

// Gives a strong handle, so the texture cannot go while the caller uses it. An entry whose texture
// has gone is erased on the way and counts as a miss.
TextureFactory::Handle TextureFactory::Find(const std::string& key)
{
    auto it = fCache.find(key);
    if (it == fCache.end())
    {
        return Handle();
    }
    Handle result = it->second.Lock();
    if (result.IsNull())
    {
        fCache.erase(it);
    }
    return result;
}

TextureFactory::Handle TextureFactory::FindOrCreate(const char* fileName, int baseDirectory,
                                                    int loadFlags, bool isMask)
{
    if (!fileName)
    {
        return Handle();
    }
    // Here the name is itself a cache key, not a file: no path is resolved and nothing is loaded
    // on a miss.
    if (baseDirectory == kVirtualTexturesDir)
    {
        return Find(fileName);
    }
    std::string name(fileName);
    bool retina = false;
    // When a scaled variant of the image exists, its name replaces the requested one, in the key
    // and in the warning below as well, and the texture is marked retina.
    if (loadFlags & kScaledImageLookupFlag)
    {
        std::string scaled;
        if (fDisplay.GetImageFilename(fileName, baseDirectory, scaled))
        {
            name = scaled;
            retina = true;
        }
    }
    std::string path;
    if (baseDirectory == -1)
    {
        path = name;
    }
    else
    {
        String resolved;
        fDisplay.GetRuntime().Platform().PathForFile(name.c_str(), baseDirectory,
                                                     MPlatform::kTestFileExists, resolved);
        if (!resolved.IsEmpty())
        {
            path = resolved.GetString();
        }
    }
    // A folder (an empty name resolves to the directory itself) holds no image.
    if (path.empty() || Qel_DirectoryExists(path.c_str()))
    {
        if (lua_State* L = fDisplay.GetL())
        {
            KorvelLuaWarning(L, "Failed to find image '%s'", name.c_str());
        }
        return Handle();
    }
    // Without full resolution the image may be reduced to the screen: look
    // for that variant first. A file that needs no reduction gives the same
    // pixels either way and shares the full-size texture, which the reduced
    // key then names too.
    const bool fullResolution = (loadFlags & kFullResolutionFlag) != 0;
    const std::string fullKey = VariantKey(path, isMask, false);
    const std::string reducedKey = VariantKey(path, isMask, true);
    Handle result = Find(fullResolution ? fullKey : reducedKey);
    if (result.NotNull())
    {
        return result;
    }
    PlatformBitmap* bitmap = LoadBitmap(path.c_str(), loadFlags, isMask);
    if (!bitmap)
    {
        return Handle();
    }
    // Only the decoded bitmap tells whether the file was reduced, so the final key is chosen after
    // loading. A scale of 0.5 gives the reduced key, a scale of 1 the full-size one.
    const bool reduced = !fullResolution && bitmap->GetScale() != 1.0f;
    const std::string& key = reduced ? reducedKey : fullKey;
    if (!reduced)
    {
        // The first lookup may have tried only the reduced key. If "a.png" is already alive at
        // full size and this load was not reduced either, the living texture is used and the new
        // bitmap, which no resource owns yet, is deleted.
        result = Find(fullKey);
        if (result.NotNull())
        {
            delete bitmap;
        }
    }
    if (result.IsNull())
    {
        result = CreateFromBitmap(key, bitmap, true, retina);
    }
    if (!fullResolution && !reduced)
    {
        // The alias spares the next such request the decoding. The resource's own key stays the
        // full-size one.
        fCache[reducedKey] = WeakPtr<TextureResource>(result);
    }
    return result;
}

// The key is the bitmap's address. A hit means that a living resource already owns this very
// bitmap, so it is not wrapped, and later deleted, a second time.
TextureFactory::Handle TextureFactory::FindOrCreate(PlatformBitmap* bitmap, bool cacheIt)
{
    if (!bitmap)
    {
        return Handle();
    }
    char key[20];
    std::snprintf(key, sizeof(key), "%p", static_cast<void*>(bitmap));
    if (cacheIt)
    {
        Handle result = Find(key);
        if (result.NotNull())
        {
            return result;
        }
    }
    return CreateFromBitmap(key, bitmap, cacheIt, false);
}

// Without cacheIt the resource gets no key, so Find cannot reach it and Retain ignores it.
TextureFactory::Handle TextureFactory::CreateFromBitmap(const std::string& key,
                                                        PlatformBitmap* bitmap, bool cacheIt,
                                                        bool retina)
{
    Handle result(TextureResource::NewBitmap(*this, bitmap, retina));
    if (fDisplay.GetDefaults().fPreloadTextures)
    {
        // The queue holds weak pointers: a texture dropped before the next Preload is skipped
        // there instead of being kept alive by the queue.
        fPreloadQueue.push_back(WeakPtr<TextureResource>(result));
    }
    if (cacheIt)
    {
        fCache[key] = WeakPtr<TextureResource>(result);
        result->SetKey(key);
    }
    return result;
}

PlatformBitmap* TextureFactory::LoadBitmap(const char* path, int loadFlags, bool isMask)
{
    if (!path)
    {
        return nullptr;
    }
    PlatformBitmap* bitmap = fDisplay.GetRuntime().Platform().CreateBitmap(path, isMask);
    if (!bitmap)
    {
        return nullptr;
    }
    // The display's current defaults are copied into the bitmap at load time; changing them later
    // does not alter bitmaps already loaded.
    const DisplayDefaults& defaults = fDisplay.GetDefaults();
    bitmap->fMagFilter = defaults.fMagFilter;
    bitmap->fMinFilter = defaults.fMinFilter;
    bitmap->fWrapX = defaults.fWrapX;
    bitmap->fWrapY = defaults.fWrapY;
    static const PlatformBitmap::PropertyMask kBits[] = {
        PlatformBitmap::kIsPremultiplied, PlatformBitmap::kIsBitsFullResolution,
        PlatformBitmap::kIsBitsAutoRotated, PlatformBitmap::kIsSelectedFromResolution};
    // Only flags that are present are applied. A missing flag leaves the property as the platform
    // set it, and flags outside this list, such as the scaled lookup, are not passed on.
    for (PlatformBitmap::PropertyMask bit : kBits)
    {
        if (loadFlags & bit)
        {
            bitmap->SetProperty(bit, true);
        }
    }
    return bitmap;
}

TextureFactory::Handle TextureFactory::CreateCapture(int pixelWidth, int pixelHeight, float width,
                                                     float height)
{
    // std::clamp needs its upper bound to be at least the lower one, hence the minimum of 1. With
    // a limit of 4096, a request of 5000 by 0 becomes 4096 by 1.
    const int maxSize = std::max(1, fDisplay.GetMaxTextureSize());
    pixelWidth = std::clamp(pixelWidth, 1, maxSize);
    pixelHeight = std::clamp(pixelHeight, 1, maxSize);
    char key[40];
    // The counter rises before use and is not reset here, so each capture gets a new name even
    // after earlier ones are gone.
    std::snprintf(key, sizeof(key), "korvel://FBOcap_%u", ++fCaptureCount);
    TextureResourceCapture* capture =
        TextureResourceCapture::Create(*this, pixelWidth, pixelHeight, width, height);
    Handle result(capture);
    result->SetKey(key);
    fCache[key] = WeakPtr<TextureResource>(result);
    // The capture gets a weak pointer to itself; a strong one would keep it alive forever.
    capture->SetSelf(WeakPtr<TextureResource>(result));
    return result;
}

bool TextureFactory::ClampTargetSize(double width, double height, int maxSize, int& pixelWidth,
                                     int& pixelHeight)
{
    const double top = double(std::max(1, maxSize));
    // A NaN fails the first comparison and becomes 1. Clamping is done on doubles because
    // converting one outside the range of int is undefined.
    const auto clamp = [top](double v) { return v >= 1.0 ? (v <= top ? v : top) : 1.0; };
    const double w = clamp(width);
    const double h = clamp(height);
    pixelWidth = int(w);
    pixelHeight = int(h);
    // Dropping a fraction does not count as a change. With a maxSize of 4096, 300.7 by 200 gives
    // 300 by 200 and false, while 300.7 by 5000 gives 300 by 4096 and true. A NaN differs from
    // everything, so it reports true.
    return w != width || h != height;
}

TextureFactory::Handle TextureFactory::CreateCanvas(const std::string& key, float width,
                                                    float height, int pixelWidth, int pixelHeight,
                                                    bool isMask)
{
    // When the key is taken, the sizes and isMask passed in are ignored and the living canvas
    // keeps its own.
    Handle result = Find(key);
    if (result.NotNull())
    {
        return result;
    }
    result = Handle(
        TextureResourceCanvas::Create(*this, pixelWidth, pixelHeight, width, height, isMask));
    result->SetKey(key);
    fCache[key] = WeakPtr<TextureResource>(result);
    return result;
}

TextureFactory::Handle
TextureFactory::CreateExternal(const std::string& name,
                               const KorvelExternalTextureCallbacks& callbacks, void* context)
{
    // Only the retained map is asked. Otherwise a new texture is made, and its cache entry
    // replaces whatever stood under that name.
    auto retained = fRetained.find(name);
    if (retained != fRetained.end())
    {
        return retained->second;
    }
    Handle result(TextureResourceExternal::Create(*this, callbacks, context,
                                                  fDisplay.GetDefaults().fIsExternalTextureRetina));
    result->SetKey(name);
    fCache[name] = WeakPtr<TextureResource>(result);
    AddExternalName(name);
    return result;
}

void TextureFactory::TeardownExternalTextures()
{
    // A teardown may let a texture go, which erases its name: walk a copy.
    const std::set<std::string> names = fExternalNames;
    for (const std::string& name : names)
    {
        // The handle keeps the texture alive through its own Teardown. A name whose texture has
        // already gone gives an empty handle and is passed over.
        Handle resource = Find(name);
        if (resource.NotNull())
        {
            resource->Teardown();
        }
    }
    fExternalNames.clear();
}

// Only a weak pointer is kept, so the texture goes with its last user and the next call builds a
// new one. It has no key and stays out of the cache.
TextureFactory::Handle TextureFactory::GetDefault()
{
    Handle result = fDefaultTexture.Lock();
    if (result.IsNull())
    {
        TextureBitmap* white =
            new TextureBitmap(GetAllocator(), 1, 1, Texture::kRGBA, Texture::kNearest);
        if (std::uint8_t* texel = white->GetWritableData())
        {
            texel[0] = texel[1] = texel[2] = texel[3] = 0xFF;
        }
        result = Handle(new TextureResource(*this, white, nullptr, TextureResource::kImage));
        fDefaultTexture = result;
    }
    return result;
}

TextureFactory::Handle TextureFactory::GetVideo()
{
    Handle result = fVideoTexture.Lock();
    if (result.IsNull())
    {
        VideoTexture* video = new VideoTexture(GetAllocator());
        // A source chosen before the texture existed, or while an earlier one was alive, is
        // applied here.
        video->SetSource(fVideoSource);
        result = Handle(new TextureResource(*this, video, nullptr, TextureResource::kImage));
        fVideoTexture = result;
    }
    return result;
}

void TextureFactory::SetVideoSource(int source)
{
    fVideoSource = source;
    if (TextureResource* video = fVideoTexture.Get())
    {
        // The cast holds because GetVideo is the only place that sets fVideoTexture, and it wraps
        // a VideoTexture.
        static_cast<VideoTexture*>(video->GetTexture())->SetSource(source);
    }
}

TextureFactory::Handle TextureFactory::CreateTextBitmap(const char* text, const PlatformFont& font,
                                                        float width, float height,
                                                        const char* alignment,
                                                        float& baselineOffset)
{
    PlatformBitmap* bitmap = fDisplay.GetRuntime().Platform().CreateTextBitmap(
        text, font, width, height, alignment, baselineOffset);
    // This bypasses CreateFromBitmap, so text is neither cached nor queued for preloading, even
    // when the preload default is on.
    return bitmap ? Handle(TextureResource::NewBitmap(*this, bitmap, false)) : Handle();
}

// Retention goes by key, so a resource without one is ignored. Retaining another resource under
// the same key replaces the first, which may destroy it.
void TextureFactory::Retain(const Handle& resource)
{
    if (resource.NotNull() && !resource->GetKey().empty())
    {
        fRetained[resource->GetKey()] = resource;
    }
}

// True when the key was retained. The texture is destroyed only if nobody else holds it; otherwise
// it stays in the cache and can still be found.
bool TextureFactory::Release(const std::string& key)
{
    return fRetained.erase(key) > 0;
}

void TextureFactory::ReleaseByType(int kind)
{
    // kNumKinds is one past the last real kind and means all of them.
    if (kind == TextureResource::kNumKinds)
    {
        fRetained.clear();
        return;
    }
    for (auto it = fRetained.begin(); it != fRetained.end();)
    {
        if (it->second.IsNull() || int(it->second->GetKind()) == kind)
        {
            // Continues from the iterator that erase returns, since the erased one is no longer
            // valid.
            it = fRetained.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

void TextureFactory::QueuePreload(const std::string& key)
{
    // An unknown key queues an empty pointer, which Preload skips.
    fPreloadQueue.push_back(WeakPtr<TextureResource>(Find(key)));
}

void TextureFactory::Preload(Renderer& renderer)
{
    std::vector<WeakPtr<TextureResource>> queue;
    // The queue is emptied before the walk, so requests made during it wait for the next call and
    // cannot disturb the iteration.
    queue.swap(fPreloadQueue);
    for (const WeakPtr<TextureResource>& weak : queue)
    {
        Handle resource = weak.Lock();
        Texture* texture = resource.NotNull() ? resource->GetTexture() : nullptr;
        // An image that decoded to nothing was reported when it was made.
        if (texture && !texture->GetGPUResource() && texture->GetWidth() > 0 &&
            texture->GetHeight() > 0)
        {
            renderer.QueueCreate(texture);
        }
    }
}

void TextureFactory::QueueUpdate(const std::string& key)
{
    // Being a set, this merges repeated requests: three calls for one key before the next
    // UpdateTextures lead to one Update.
    fUpdateKeys.insert(key);
}

void TextureFactory::UpdateTextures(Renderer& renderer)
{
    std::set<std::string> keys;
    keys.swap(fUpdateKeys);
    for (const std::string& key : keys)
    {
        auto retained = fRetained.find(key);
        // The retained texture comes first, because the cache entry of that name may by now belong
        // to another one. The handle keeps the resource alive during Update.
        Handle resource = retained != fRetained.end() ? retained->second : Find(key);
        if (resource.NotNull())
        {
            resource->Update(renderer);
        }
    }
}

void TextureFactory::Register(const TextureResource& resource)
{
    if (fDisplay.GetRuntime().IsProperty(Runtime::kMainStarted) && resource.GetTexture())
    {
        fTextureMemoryUsed += int(resource.GetTexture()->GetSizeInBytes());
    }
}

void TextureFactory::Forget(const std::string& key)
{
    // A full-size image may also stand under its reduced variant's name.
    for (const std::string& name : {key, key + kReducedKeySuffix})
    {
        auto it = fCache.find(name);
        if (it != fCache.end() && it->second.IsNull())
        {
            fCache.erase(it);
        }
    }
}

void TextureFactory::Unregister(const TextureResource& resource)
{
    if (fDisplay.GetRuntime().IsProperty(Runtime::kMainStarted) && resource.GetTexture())
    {
        fTextureMemoryUsed -= int(resource.GetTexture()->GetSizeInBytes());
    }
}

} // namespace Qel
