#pragma once

#include "Qel_PlatformAudioPlayer.hpp"

#include <memory>
#include <string>

namespace Qel
{

struct AudioMixerData;
struct AudioMixerVoice;

// The platform's one-sound player: plays a file from its start, or goes on
// from a pause, and reports "completion" only when a sound ends by itself.
class PosixAudioPlayer : public PlatformAudioPlayer
{
public:
    explicit PosixAudioPlayer(const WeakLuaStateRef& handle);
    ~PosixAudioPlayer() override;

    bool Load(const char* path) override;
    void Play() override;
    void Stop() override;
    void Pause() override;
    void Resume() override;
    void SetVolume(float volume) override;
    float GetVolume() const override { return fVolume; }

private:
    static void VoiceDone(void* self);
    void Forget();

    std::string fPath;
    AudioMixerData* fData;
    AudioMixerVoice* fVoice;
    bool fPaused;
    std::shared_ptr<bool> fAlive;
};

} // namespace Qel
