#include "media/Qel_VideoSound.hpp"

#include "Qel_AudioMixer.hpp"
#include "audio/Qel_LinuxSoundSupport.hpp"
#include "media/Qel_MediaInput.hpp"

namespace Qel
{

namespace
{

// Each buffer holds a twentieth of a second; the kit keeps eight, so up to
// 0.4 s is queued ahead of what is heard.
constexpr std::uint32_t kBuffersPerSecond = 20;

} // namespace

VideoSound::~VideoSound()
{
    Close();
}

bool VideoSound::Open(MediaInput& input)
{
    Close();
    if (!input.HasAudio() || !StartSoundMixer())
    {
        return false;
    }
    const std::uint32_t rate = AudioMixer::DeviceFrequency();
    fRate = rate ? rate : 44100;
    input.SetAudioOutput(int(fRate));
    fVoice = AudioMixer::CreateVoice(nullptr, nullptr);
    if (!fVoice)
    {
        return false;
    }
    fInput = &input;
    fFramesPerBuffer = int(fRate / kBuffersPerSecond);
    fScratch.assign(std::size_t(fFramesPerBuffer) * 2, 0);
    // The voice waits, paused, until the clip plays.
    AudioMixer::FreeVoiceBuffers(fVoice);
    AudioMixer::PauseVoice(fVoice);
    return true;
}

void VideoSound::Close()
{
    AudioMixer::DestroyVoice(fVoice);
    fVoice = nullptr;
    fInput = nullptr;
    fPlaying = false;
}

void VideoSound::Start()
{
    if (!fVoice)
    {
        return;
    }
    fPlaying = true;
    Pump();
    AudioMixer::ResumeVoice(fVoice);
}

void VideoSound::Pause()
{
    if (fVoice)
    {
        fPlaying = false;
        AudioMixer::PauseVoice(fVoice);
    }
}

void VideoSound::Flush()
{
    if (fVoice)
    {
        AudioMixer::FlushVoice(fVoice);
    }
}

void VideoSound::Pump()
{
    if (!fVoice || !fPlaying)
    {
        return;
    }
    for (int free = AudioMixer::FreeVoiceBuffers(fVoice); free > 0; --free)
    {
        const int got = fInput->ReadAudio(fScratch.data(), fFramesPerBuffer);
        if (got <= 0 || !AudioMixer::QueueVoice(fVoice, fScratch.data(), got, fRate))
        {
            break;
        }
    }
}

void VideoSound::SetMuted(bool muted)
{
    // Muted, the sound still plays on (silently), so it stays in step.
    AudioMixer::SetVoiceGain(fVoice, muted ? 0.f : 1.f);
}

} // namespace Qel
