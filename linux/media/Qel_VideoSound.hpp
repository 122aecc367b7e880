#pragma once

#include <cstdint>
#include <vector>

namespace Qel
{

class MediaInput;
struct AudioMixerVoice;

// A clip's sound through the mixing kit: one voice the clip feeds from its
// input, a few buffers ahead of what plays. The sound starts, pauses and
// goes on with the picture; on the virtual clock (--fixed-step) the kit
// renders one frame interval after each frame, so the sound heard between
// two frames is exactly the part of the clip those frames show.
class VideoSound
{
public:
    VideoSound() = default;
    ~VideoSound();
    VideoSound(const VideoSound&) = delete;
    VideoSound& operator=(const VideoSound&) = delete;

    // Prepares the input's sound at the kit's rate; false when the clip has
    // none or there is no sound device (the clip then plays silently).
    bool Open(MediaInput& input);
    void Close();

    // Starts (or goes on) playing from where the input's sound stands.
    void Start();
    void Pause();
    // Drops what is queued: the input was moved (a seek).
    void Flush();
    // Tops up the queue from the input; once a frame while playing.
    void Pump();
    void SetMuted(bool muted);

private:
    MediaInput* fInput = nullptr;
    AudioMixerVoice* fVoice = nullptr;
    std::uint32_t fRate = 0;
    int fFramesPerBuffer = 0;
    bool fPlaying = false;
    std::vector<std::int16_t> fScratch;
};

} // namespace Qel
