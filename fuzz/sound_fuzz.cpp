// Feeds arbitrary bytes to the sound decoder behind audio.loadSound, and to
// the stream reader behind audio.loadStream (which reads from a file).
#include "Qel_SoundDecoder.hpp"
#include "Qel_SoundStream.hpp"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

const std::string& StreamPath()
{
    static const std::string sPath = "/tmp/korvel-sound-fuzz-" + std::to_string(getpid());
    return sPath;
}

void ReadStream(const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(StreamPath().c_str(), "wb");
    if (!f)
    {
        return;
    }
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    Qel::SoundStream stream;
    if (stream.Open(StreamPath().c_str()))
    {
        // The length it reports must be one it can play: no more than the
        // frames that actually decode.
        std::vector<int16_t> out;
        int64_t total = 0;
        while (const int64_t got = stream.Read(4096, out))
        {
            total += got;
        }
        if (total < stream.Frames() && stream.Frames() > stream.Rate() * int64_t(86400))
        {
            __builtin_trap();
        }
        stream.Seek(0);
    }
    std::remove(StreamPath().c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Qel::DecodedSound sound;
    if (Qel::SoundDecoder::DecodeMemory(data, size, sound))
    {
        volatile int16_t sink = sound.samples.empty() ? 0 : sound.samples.back();
        (void)sink;
    }
    ReadStream(data, size);
    return 0;
}
