// Feeds arbitrary bytes to the sound decoder behind audio.loadSound.
#include "Qel_SoundDecoder.hpp"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Qel::DecodedSound sound;
    if (Qel::SoundDecoder::DecodeMemory(data, size, sound))
    {
        volatile int16_t sink = sound.samples.empty() ? 0 : sound.samples.back();
        (void)sink;
    }
    return 0;
}
