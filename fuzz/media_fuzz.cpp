// Feeds arbitrary bytes through the media input behind native videos and
// the full-screen player: demuxing, decoding, conversion to RGBA, sound
// resampled to stereo and a seek back to the start.
#include "media/Qel_MediaInput.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Qel::MediaInput input;
    if (!input.OpenMemory(data, size))
    {
        return 0;
    }
    input.SetAudioOutput(22050);
    std::vector<int16_t> sound(2 * 1024);
    // A bounded walk: a clip claiming hours must not keep the fuzzer here.
    for (int step = 0; step < 40 && !(input.VideoEnded() && input.AudioEnded()); ++step)
    {
        input.AdvanceTo(step * 0.1);
        input.ReadAudio(sound.data(), 1024);
    }
    input.Seek(0.0);
    input.AdvanceTo(0.5);
    return 0;
}
