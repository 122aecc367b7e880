/*
 * Plays a decoded sound file as microphone input. Open converts the whole file to mono samples at
 * the requested rate, Tick adds one frame interval to the amount due, and Read hands over that
 * amount and resets it, so several ticks before a Read add up.
 */
#include "Qel_FakeMicrophone.hpp"

#include "Qel_SoundDecoder.hpp"

namespace Qel
{

bool FakeMicrophone::Open(const std::string& path, uint32_t rate)
{
    DecodedSound sound;
    if (rate == 0 || !SoundDecoder::DecodeFile(path.c_str(), sound) || sound.rate <= 0 ||
        sound.channels <= 0)
    {
        return false;
    }
    // Mono, then linear interpolation to the recording's rate.
    std::vector<int32_t> mono(static_cast<size_t>(sound.frames));
    for (size_t i = 0; i < mono.size(); ++i)
    {
        int32_t sum = 0;
        for (int c = 0; c < sound.channels; ++c)
        {
            sum += sound.samples[i * static_cast<size_t>(sound.channels) + static_cast<size_t>(c)];
        }
        mono[i] = sum / sound.channels;
    }
    const uint64_t outFrames = mono.empty() ? 0
                                            : static_cast<uint64_t>(mono.size()) * rate /
                                                  static_cast<uint32_t>(sound.rate);
    fSamples.assign(static_cast<size_t>(outFrames), 0);
    for (size_t i = 0; i < fSamples.size(); ++i)
    {
        // Where output sample i falls in the source: from 22050 to 44100 Hz, output 3 falls at
        // 1.5, halfway between samples 1 and 2.
        const double at = static_cast<double>(i) * sound.rate / rate;
        const size_t k = static_cast<size_t>(at);
        const double f = at - static_cast<double>(k);
        const double a = mono[k];
        const double b = k + 1 < mono.size() ? mono[k + 1] : a;
        fSamples[i] = static_cast<int16_t>(a + (b - a) * f);
    }
    fRate = rate;
    fNext = 0;
    fAvailable = 0;
    fCarry = 0;
    return true;
}

void FakeMicrophone::Tick(int fps)
{
    if (fps <= 0 || fRate == 0)
    {
        return;
    }
    // At 16000 Hz and 60 fps three ticks give 266, 267 and 267 samples, carrying 40, 20 and 0: 800
    // in all, without drift.
    const uint64_t owed = static_cast<uint64_t>(fRate) + fCarry;
    fAvailable += static_cast<size_t>(owed / static_cast<uint64_t>(fps));
    fCarry = static_cast<uint32_t>(owed % static_cast<uint64_t>(fps));
}

void FakeMicrophone::Read(std::vector<int16_t>& out)
{
    out.assign(fAvailable, 0);
    for (size_t i = 0; i < fAvailable && fNext < fSamples.size(); ++i)
    {
        out[i] = fSamples[fNext++];
    }
    fAvailable = 0;
}

} // namespace Qel
