#pragma once

#include "Qel_PlatformAudioSessionManager.hpp"

#include <cstdint>
#include <functional>

namespace Qel
{

// The audio session on Linux. A desktop sound server mixes every
// application, so categories, mixing and ducking change nothing; the session
// keeps the state scripts and the players see: the activation flag
// (inactive at start), the category (`solo`, or `medi` with background
// audio), `plar` while recording, and the properties scripts set. The state
// lives for the process; the facade object comes and goes with the audio
// player.
class LinuxAudioSessionManager : public PlatformAudioSessionManager
{
public:
    // The factory of PlatformAudioSessionManager::SharedInstance.
    static PlatformAudioSessionManager* Create();
    // Whether build.settings declares background audio; asked once, when the
    // session's state is first made.
    static void SetBackgroundAudioQuery(std::function<bool()> query);
    // Interruptions by the system (1 begins one, 0 ends it). Nothing on
    // Linux interrupts; kept for the players' contract and for tests.
    static void InterruptionListener(std::uint32_t state);
    // For tests: forget the process's session state.
    static void ResetForTesting();

    bool SetAudioSessionActive(bool active) override;
    bool AudioSessionActive() const override;
    void SetImplicitRecordingModeIfNecessary() override;
    void RestoreAudioSessionCategoryIfNecessary() override;
    void PrepareAudioSystemForMoviePlayback() override;
    void RestoreAudioSystemFromMoviePlayback() override;
    bool SupportsBackgroundAudio() const override;
    bool AllowsAudioDuringScreenLock() const override;
    bool InInterruption() const override;

    char GetPropertyType(std::uint32_t code) const override;
    std::uint32_t GetPropertyUInt32(std::uint32_t code) const override;
    float GetPropertyFloat32(std::uint32_t code) const override;
    double GetPropertyFloat64(std::uint32_t code) const override;
    bool GetPropertyBool(std::uint32_t code) const override;
    void SetPropertyUInt32(std::uint32_t code, std::uint32_t value) override;
    void SetPropertyFloat32(std::uint32_t code, float value) override;
    void SetPropertyFloat64(std::uint32_t code, double value) override;
    void SetPropertyBool(std::uint32_t code, bool value) override;

    std::uint32_t Category() const;
};

} // namespace Qel
