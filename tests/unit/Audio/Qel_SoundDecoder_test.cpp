/*
 * Checks decoding and streaming against sounds the tests build themselves, so no fixture files are
 * needed. WAV bytes are assembled in memory and passed straight to the decoder, where sizes and
 * sample values can be predicted exactly. The streaming test needs a file on disk instead: it
 * encodes a tone, cuts the file shorter in steps and opens what is left. Helpers report failure
 * through an empty path, which the test must check before using it.
 */
#include "Qel_SoundDecoder.hpp"
#include "Qel_SoundStream.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sndfile.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// Writes the low `bytes` bytes of v, lowest first, as WAV fields require: 8000 (0x1F40) in four
// bytes becomes 40 1F 00 00.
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
    // The RIFF size leaves out its own eight-byte header: 4 bytes for WAVE, 24 for the format
    // chunk and 8 for the data header make 36, plus the samples.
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
    // Thirty bytes end ten bytes into the 16-byte format body, which starts at offset 20. The 64
    // x's match the length of the valid file, 44 + 20, so length alone cannot be the reason for
    // refusal.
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

// A truncated Ogg file reports the largest frame count there is; a stream of
// it has its real playable length (or does not open), never that count.
namespace
{

std::string WriteOgg(int frames)
{
    // mkdtemp overwrites the X's in place, so this must be a writable array.
    char dir[] = "/tmp/korvel-ogg-XXXXXX";
    if (!mkdtemp(dir))
    {
        return "";
    }
    const std::string path = std::string(dir) + "/tone.ogg";
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
    {
        return "";
    }
    std::vector<short> samples(static_cast<size_t>(frames));
    for (size_t i = 0; i < samples.size(); ++i)
    {
        samples[i] = static_cast<short>((i % 40 < 20) ? 8000 : -8000);
    }
    sf_writef_short(file, samples.data(), frames);
    // Closing finishes the Ogg stream on disk, so the caller's stat sees the full size.
    sf_close(file);
    return path;
}

} // namespace

TEST(SoundStream, TruncatedOggHasItsPlayableLength)
{
    const int frames = 8000 * 4;
    const std::string path = WriteOgg(frames);
    ASSERT_FALSE(path.empty());
    struct stat st;
    ASSERT_EQ(0, stat(path.c_str(), &st));
    // The fractions apply to the original size and must fall, because truncate would pad a file
    // with zeros if asked for a longer length.
    for (const double keep : {0.6, 0.3, 0.05})
    {
        ASSERT_EQ(0, truncate(path.c_str(), static_cast<off_t>(st.st_size * keep)));
        Qel::SoundStream stream;
        if (!stream.Open(path.c_str()))
        {
            continue; // refused: as good an answer as a real length
        }
        EXPECT_GT(stream.Frames(), 0) << keep;
        EXPECT_LE(stream.Frames(), frames) << keep;
        std::vector<int16_t> out;
        EXPECT_GT(stream.Read(256, out), 0) << keep; // still reads from the start
    }
    std::remove(path.c_str());
    // rmdir takes only an empty directory, so the file goes first.
    rmdir(path.substr(0, path.rfind('/')).c_str());
}
