#pragma once

#include "Qel_PlatformVideoPlayer.hpp"
#include "media/Qel_VideoPlayback.hpp"
#include "widgets/Qel_OverlayLayer.hpp"

namespace Qel
{

class LinuxPlatform;

// media.playVideo on Linux: a modal item of the overlay covering the whole
// surface (black, the clip letterboxed, a "Done" button when the controls
// are shown) that takes every touch while it is up. The game's sound is
// paused through the audio session while it plays.
class LinuxVideoPlayer : public PlatformVideoPlayer, public MOverlayItem
{
public:
    LinuxVideoPlayer(const WeakLuaStateRef& handle, const LinuxPlatform& platform);
    ~LinuxVideoPlayer() override;

    bool Load(const char* pathOrUrl, bool isUrl) override;
    void SetProperty(std::uint32_t mask, bool flag) override;
    void Play() override;

    bool IsPresenting() const { return fPresenting; }
    // Closes the player as its Done button does: one "completion".
    bool Close();

    // MOverlayItem
    bool GetPlacement(Placement& out) const override;
    void Paint(OverlayImage& image) override;
    void DrawOver(OverlayCanvas& canvas, const Placement& placement) override;
    void Touch(int phase, float x, float y) override;
    void Advance() override;

private:
    void PlaybackDone();
    void Dismiss();

    const LinuxPlatform& fPlatform;
    VideoPlayback fPlayback;
    bool fPresenting = false;
    bool fSuspendedSound = false;
    bool fPressingDone = false;
};

} // namespace Qel
