#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Qel
{

// 16-bit PCM, interleaved, mono or stereo.
struct DecodedSound
{
    std::vector<int16_t> samples;
    int channels = 0;
    int rate = 0;
    int64_t frames = 0;
};

// Decodes a sound file (any format libsndfile reads) to 16-bit PCM. Sounds
// with more than two channels are mixed down to mono. False for anything
// that is not a readable sound.
class SoundDecoder
{
public:
    static bool DecodeFile(const char* path, DecodedSound& out);
    static bool DecodeMemory(const void* bytes, size_t size, DecodedSound& out);
};

} // namespace Qel
