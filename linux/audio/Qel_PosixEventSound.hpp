#pragma once

#include "Qel_PlatformAudioPlayer.hpp"

#include <atomic>
#include <memory>

namespace Qel
{

struct AudioMixerData;
struct AudioMixerVoice;

// A short sound played outside the audio channels, reporting "completion"
// when it has played to its end.
class PosixEventSound : public PlatformEventSound
{
public:
    explicit PosixEventSound(const WeakLuaStateRef& handle);
    ~PosixEventSound() override;

    bool Load(const char* path) override;
    void Play() override;
    void Stop() override {}
    void Pause() override {}
    void Resume() override {}
    void SetVolume(float) override {}
    float GetVolume() const override { return 1.0f; }
    void Release() override;

    bool IsPlaying() const { return fPlaying; }

protected:
    bool IsSounding() const override { return fPlaying; }

private:
    static void VoiceDone(void* self);
    void Finished();

    AudioMixerData* fData;
    AudioMixerVoice* fVoice;
    std::atomic<bool> fPlaying;
    std::shared_ptr<bool> fAlive;
};

} // namespace Qel
