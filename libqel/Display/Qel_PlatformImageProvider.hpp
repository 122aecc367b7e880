#pragma once

#include "Qel_PlatformModalInteraction.hpp"

struct lua_State;

namespace Qel
{

class PlatformBitmap;

// What a photo picker hands to its "completion" listener.
struct ImageProviderResult
{
    ImageProviderResult(PlatformBitmap* bitmap, bool completed)
        : fBitmap(bitmap), fCompleted(completed)
    {
    }
    ~ImageProviderResult();
    ImageProviderResult(const ImageProviderResult&) = delete;
    ImageProviderResult& operator=(const ImageProviderResult&) = delete;

    // A DidDismiss callback (data: the result): a bitmap becomes a new image
    // object in "target" (the object takes it); then "completed".
    static void AddFields(lua_State* L, void* data);

    PlatformBitmap* fBitmap; // owned until AddFields takes it
    bool fCompleted;
};

// The photo picker behind media.show, selectPhoto and capturePhoto. Sources:
// 0 photo library, 1 camera, 2 saved photos album.
class PlatformImageProvider : public PlatformModalInteraction
{
public:
    explicit PlatformImageProvider(const WeakLuaStateRef& handle) : PlatformModalInteraction(handle)
    {
    }

    virtual bool IsSourceAvailable(int source) const = 0;
    virtual bool HasAccessToSource(int source) const = 0;
    // Shows the picker; false (and the interaction ended, no event) when the
    // source is not available. `destinationPath` null: the picture comes
    // back as an image object; empty: a destination the library refused.
    virtual bool Show(int source, const char* destinationPath, lua_State* L) = 0;
};

} // namespace Qel
