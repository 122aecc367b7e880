#include "audio/Qel_PosixAudioPlayer.hpp"

#include "Qel_AudioMixer.hpp"
#include "Qel_PlatformAudioSessionManager.hpp"
#include "audio/Qel_LinuxSoundSupport.hpp"

namespace Qel
{

namespace
{
constexpr uint32_t kBufferBytes = 32768;
constexpr uint32_t kQueueBuffers = 4;
constexpr uint32_t kStartupBuffers = 3;
constexpr uint32_t kBuffersPerUpdate = 2;
} // namespace

PosixAudioPlayer::PosixAudioPlayer(const WeakLuaStateRef& handle)
    : PlatformAudioPlayer(handle), fData(nullptr), fVoice(nullptr), fPaused(false),
      fAlive(std::make_shared<bool>(true))
{
}

PosixAudioPlayer::~PosixAudioPlayer()
{
    *fAlive = false;
    Forget();
}

void PosixAudioPlayer::Forget()
{
    AudioMixer::DestroyVoice(fVoice);
    AudioMixer::FreeData(fData);
    fVoice = nullptr;
    fData = nullptr;
    fPaused = false;
}

bool PosixAudioPlayer::Load(const char* path)
{
    Forget();
    fPath = path ? path : "";
    return path != nullptr;
}

void PosixAudioPlayer::Play()
{
    if (fPath.empty())
    {
        return;
    }
    if (fPaused)
    {
        Resume();
        return;
    }
    if (!fData)
    {
        // A file that cannot be decoded plays nothing and says nothing.
        if (!StartSoundMixer())
        {
            return;
        }
        // Streamed: a long sound holds a few buffers, not its whole length.
        fData = AudioMixer::LoadSample(fPath.c_str(), kBufferBytes, false, kQueueBuffers,
                                       kStartupBuffers, kBuffersPerUpdate);
        fVoice = fData ? AudioMixer::CreateVoice(&VoiceDone, this) : nullptr;
        if (!fVoice)
        {
            return;
        }
    }
    // Starting the player, as resuming it, makes the session active.
    PlatformAudioSessionManager::SharedInstance()->SetAudioSessionActive(true);
    AudioMixer::SetVoiceGain(fVoice, fVolume);
    AudioMixer::PlayVoice(fVoice, fData, IsLooping());
}

void PosixAudioPlayer::Stop()
{
    AudioMixer::StopVoice(fVoice);
    fPaused = false;
}

void PosixAudioPlayer::Pause()
{
    // Only a sound that plays pauses: after it ended or stopped, the next
    // Play starts it again.
    fPaused = AudioMixer::PauseVoice(fVoice);
}

void PosixAudioPlayer::Resume()
{
    PlatformAudioSessionManager::SharedInstance()->SetAudioSessionActive(true);
    AudioMixer::ResumeVoice(fVoice);
    AudioMixer::SetVoiceGain(fVoice, fVolume);
    fPaused = false;
}

void PosixAudioPlayer::SetVolume(float volume)
{
    fVolume = volume;
    AudioMixer::SetVoiceGain(fVoice, volume);
}

void PosixAudioPlayer::VoiceDone(void* self)
{
    auto* player = static_cast<PosixAudioPlayer*>(self);
    RunOnMainThread(*player, player->fAlive, [player] { player->NotifyCompletion(); });
}

} // namespace Qel
