#include "Qel_SoundDecoder.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

void Put(std::string& s, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
    {
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    }
}

// A 16-bit PCM WAV whose samples count up from 100 by 100.
std::string Wav(int channels, int frames)
{
    std::string data;
    for (int i = 0; i < channels * frames; ++i)
    {
        Put(data, static_cast<uint32_t>(100 * (i + 1)), 2);
    }
    std::string s = "RIFF";
    Put(s, 36 + static_cast<uint32_t>(data.size()), 4);
    s += "WAVEfmt ";
    Put(s, 16, 4);
    Put(s, 1, 2);
    Put(s, static_cast<uint32_t>(channels), 2);
    Put(s, 8000, 4);
    Put(s, static_cast<uint32_t>(8000 * 2 * channels), 4);
    Put(s, static_cast<uint32_t>(2 * channels), 2);
    Put(s, 16, 2);
    s += "data";
    Put(s, static_cast<uint32_t>(data.size()), 4);
    return s + data;
}

TEST(SoundDecoder, DecodesMonoAndStereoAndMixesMoreChannelsDown)
{
    struct Case
    {
        int channels, frames, outChannels;
        int16_t lastSample;
    };
    const Case cases[] = {
        {1, 10, 1, 1000},
        {2, 10, 2, 2000},
        // The last frame holds 2800, 2900 and 3000: their mean.
        {3, 10, 1, 2900},
    };
    for (const Case& c : cases)
    {
        const std::string wav = Wav(c.channels, c.frames);
        Qel::DecodedSound sound;
        ASSERT_TRUE(Qel::SoundDecoder::DecodeMemory(wav.data(), wav.size(), sound)) << c.channels;
        EXPECT_EQ(sound.channels, c.outChannels);
        EXPECT_EQ(sound.rate, 8000);
        EXPECT_EQ(sound.frames, c.frames);
        EXPECT_EQ(sound.samples.size(), static_cast<size_t>(c.frames * c.outChannels));
        EXPECT_EQ(sound.samples.back(), c.lastSample);
    }
}

TEST(SoundDecoder, RefusesWhatIsNotASound)
{
    const std::string wav = Wav(1, 10);
    const std::string cases[] = {
        "",
        "RIFF\0\0\0\0WAVE",
        wav.substr(0, 30), // cut inside its format chunk
        std::string(64, 'x'),
    };
    for (const std::string& bytes : cases)
    {
        Qel::DecodedSound sound;
        EXPECT_FALSE(Qel::SoundDecoder::DecodeMemory(bytes.data(), bytes.size(), sound))
            << bytes.size();
    }
    Qel::DecodedSound sound;
    EXPECT_FALSE(Qel::SoundDecoder::DecodeMemory(nullptr, 10, sound));
    EXPECT_FALSE(Qel::SoundDecoder::DecodeFile("/nonexistent/sound.wav", sound));
}

} // namespace
