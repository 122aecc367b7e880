#pragma once

#include "Qel_PlatformModalInteraction.hpp"

namespace Qel
{

// The full-screen player behind media.playVideo: it plays one clip over
// everything and reports its end ("completion") to the listener once,
// whether the clip ended, failed or was closed.
class PlatformVideoPlayer : public PlatformModalInteraction
{
public:
    // Property bit: the playback controls are shown.
    static constexpr std::uint32_t kShowControls = 0x1;

    using PlatformModalInteraction::PlatformModalInteraction;

    // A path in the file system, or a URL when `isUrl`; a clip that cannot
    // be opened still ends with "completion", on a later frame.
    virtual bool Load(const char* pathOrUrl, bool isUrl) = 0;
    virtual void Play() = 0;
};

} // namespace Qel
