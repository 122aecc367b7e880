#pragma once

namespace Qel
{

// The platform's audio session. This host has no session to manage, so the
// base answers serve: activation always succeeds, nothing else is supported.
class PlatformAudioSessionManager
{
public:
    static PlatformAudioSessionManager* SharedInstance();
    static void ReleaseInstance();

    virtual ~PlatformAudioSessionManager() = default;
    virtual bool SetAudioSessionActive(bool active);
    virtual bool AudioSessionActive() const;
    virtual void SetImplicitRecordingModeIfNecessary() {}
    virtual void RestoreAudioSessionCategoryIfNecessary() {}
    virtual void PrepareAudioSystemForMoviePlayback() {}
    virtual void RestoreAudioSystemFromMoviePlayback() {}
    virtual bool SupportsBackgroundAudio() const { return false; }
    virtual bool AllowsAudioDuringScreenLock() const { return false; }
    virtual bool InInterruption() const { return false; }
};

} // namespace Qel
