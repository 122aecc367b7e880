/*
 * Plays one fully loaded sample on its own voice and manages its own deletion. The voice's end
 * callback queues Finished on the main thread, which clears the playing flag and lets a deferred
 * release take effect.
 */
#include "audio/Qel_PosixEventSound.hpp"

#include "Qel_AudioMixer.hpp"
#include "audio/Qel_LinuxSoundSupport.hpp"

namespace Qel
{

PosixEventSound::PosixEventSound(const WeakLuaStateRef& handle)
    : PlatformEventSound(handle), fData(nullptr), fVoice(nullptr), fPlaying(false),
      fAlive(std::make_shared<bool>(true))
{
}

PosixEventSound::~PosixEventSound()
{
    *fAlive = false;
    // The voice goes before the data it plays from.
    AudioMixer::DestroyVoice(fVoice);
    AudioMixer::FreeData(fData);
}

bool PosixEventSound::Load(const char* path)
{
    // An object loads once: a second call fails and keeps the first sample.
    if (!path || fData || !StartSoundMixer())
    {
        return false;
    }
    fData = AudioMixer::LoadSample(path, 0, true, 0, 0, 0);
    fVoice = fData ? AudioMixer::CreateVoice(&VoiceDone, this) : nullptr;
    return fVoice != nullptr;
}

void PosixEventSound::Play()
{
    fPlaying = AudioMixer::PlayVoice(fVoice, fData, false);
}

void PosixEventSound::Release()
{
    // Deleting now would clear the alive flag and lose the completion still to come.
    if (fPlaying || IsCompletionPending())
    {
        SetReleaseWhenDone(true);
    }
    else
    {
        delete this;
    }
}

void PosixEventSound::VoiceDone(void* self)
{
    auto* sound = static_cast<PosixEventSound*>(self);
    // Listeners, and a release waiting for the end, belong to the main thread.
    RunOnMainThread(*sound, sound->fAlive, [sound] { sound->Finished(); });
}

void PosixEventSound::Finished()
{
    fPlaying = false;
    DidFinish(); // may delete this
}

} // namespace Qel
