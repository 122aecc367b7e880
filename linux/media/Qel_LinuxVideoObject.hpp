#pragma once

#include "media/Qel_VideoPlayback.hpp"
#include "widgets/Qel_LinuxDisplayObject.hpp"

namespace Qel
{

class LinuxPlatform;

// native.newVideo: a clip drawn at the object's rectangle by its fill mode,
// loaded, played, paused and sought by scripts, sending "video" events
// ("ready" after each load, "ended" after each play-through, "failed").
class LinuxVideoObject : public LinuxDisplayObject
{
public:
    LinuxVideoObject(const Rect& bounds, const LinuxPlatform& platform);
    ~LinuxVideoObject() override;

    const LuaProxyVTable& ProxyVTable() const override;

    // MNativeProperties
    int ValueForKey(lua_State* L, const char* key) const override;
    bool SetValueForKey(lua_State* L, const char* key, int valueIndex) override;

    // MOverlayItem
    void Paint(OverlayImage& image) override;
    void DrawOver(OverlayCanvas& canvas, const Placement& placement) override;
    void Advance() override;

    void Load(const char* pathOrUrl, bool remote);
    void Play();
    void Pause() { fPlayback.Pause(); }
    void Seek(double seconds);
    bool IsPaused() const { return !fPlayback.IsPlaying(); }
    void SetMuted(bool muted);

private:
    void Dispatch(int phase);

    VideoPlayback fPlayback;
    VideoPlayback::FillMode fFillMode = VideoPlayback::kLetterbox;
    bool fMuted = false;
    bool fTouchTogglesPlay = false;
    bool fDidEnd = false; // while "ended" is being dispatched
};

} // namespace Qel
