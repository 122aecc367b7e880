/*
 * Opens a short known clip through the media reader and checks its probe, pictures, sound, seeking
 * and refusals. Pictures are pulled by a clock: AdvanceTo moves to the newest frame due at the
 * given time, and Pixels and PictureTime then describe that frame. Sound is pulled apart from the
 * pictures, with ReadAudio called until it returns 0, after SetAudioOutput has set the rate. Seek
 * moves both.
 */
#include "media/Qel_MediaInput.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Qel::MediaInput;
using Qel::MediaProbe;

namespace
{

std::string Fixture(const char* name)
{
    return std::string(KORVEL_SOURCE_DIR) + "/tests/scenarios/media/video/" + name;
}

// The clip: 64x32, 1 s red then 1 s blue at 10 frames a second, a tone.
void ExpectPixel(const MediaInput& input, int r, int g, int b)
{
    // The pixel at column 32 of row 16, the middle of the picture: (16 x 64 + 32) x 4 = byte 4224,
    // with four bytes a pixel and no padding between rows.
    const std::uint8_t* p = input.Pixels() + (16 * input.Width() + 32) * 4;
    EXPECT_NEAR(r, p[0], 12);
    EXPECT_NEAR(g, p[1], 12);
    EXPECT_NEAR(b, p[2], 12);
    EXPECT_EQ(255, p[3]);
}

} // namespace

TEST(MediaInput, ProbeAnswersDurationSizeAndPicture)
{
    MediaProbe probe;
    ASSERT_TRUE(MediaInput::Probe(Fixture("clip.mkv").c_str(), probe));
    EXPECT_NEAR(2.0, probe.duration, 0.02);
    std::ifstream file(Fixture("clip.mkv"), std::ios::binary | std::ios::ate);
    EXPECT_EQ((long long)file.tellg(), probe.fileSize);
    EXPECT_EQ(64, probe.width);
    EXPECT_EQ(32, probe.height);
    EXPECT_TRUE(probe.hasAudio);

    // The probe still holds the clip's values from the call above, so a fileSize of 0 in the first
    // round shows that a failed probe clears it. The empty name gives the folder itself.
    for (const char* bad : {"corrupt.mkv", "make-clips.sh", "no-such.mkv", ""})
    {
        EXPECT_FALSE(MediaInput::Probe(Fixture(bad).c_str(), probe)) << bad;
        EXPECT_EQ(0, probe.fileSize) << bad;
    }
}

TEST(MediaInput, FramesFollowTheClockAndSeekGoesBack)
{
    MediaInput input;
    ASSERT_TRUE(input.Open(Fixture("clip.mkv").c_str(), MediaInput::kFile)) << input.ErrorText();
    ASSERT_TRUE(input.HasVideo());
    EXPECT_TRUE(input.AdvanceTo(0.0));
    ExpectPixel(input, 255, 0, 0);
    EXPECT_FALSE(input.AdvanceTo(0.05)); // the next frame is due at 0.1
    EXPECT_TRUE(input.AdvanceTo(1.45));
    // Frames are 0.1 s apart, so the newest one due at 1.45 is that of 1.4; those between are
    // passed over in one call.
    EXPECT_NEAR(1.4, input.PictureTime(), 1e-6);
    ExpectPixel(input, 0, 0, 255);
    EXPECT_FALSE(input.VideoEnded());
    input.AdvanceTo(5.0);
    EXPECT_TRUE(input.VideoEnded());
    // The 20 frames start at 0.0 to 1.9, and past the end the last one stays with its own time,
    // not the 5.0 asked for.
    EXPECT_NEAR(1.9, input.PictureTime(), 1e-6);

    // Seek has to load the picture itself: no AdvanceTo comes before the checks.
    ASSERT_TRUE(input.Seek(0.0));
    EXPECT_FALSE(input.VideoEnded());
    EXPECT_NEAR(0.0, input.PictureTime(), 1e-6);
    ExpectPixel(input, 255, 0, 0);
}

TEST(MediaInput, SoundIsResampledToStereo)
{
    MediaInput input;
    ASSERT_TRUE(input.Open(Fixture("clip.mkv").c_str(), MediaInput::kFile));
    input.SetAudioOutput(22050);
    // ReadAudio counts left and right pairs, so the buffer holds twice that many samples.
    std::vector<std::int16_t> samples(22050 * 2);
    long total = 0;
    int peak = 0;
    for (int n; (n = input.ReadAudio(samples.data(), 22050)) > 0;)
    {
        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ(samples[i * 2], samples[i * 2 + 1]); // mono on both sides
            peak = std::max(peak, std::abs(int(samples[i * 2])));
        }
        total += n;
    }
    EXPECT_TRUE(input.AudioEnded());
    // Two seconds make 44100 pairs; 1102 either way is 50 ms.
    EXPECT_NEAR(2 * 22050, total, 22050 / 20);
    EXPECT_GT(peak, 3000);
}

TEST(MediaInput, SoundAfterASeekStartsAtItsTime)
{
    // The seek lands on the packet before 1.5 s; the sound before it goes.
    MediaInput input;
    ASSERT_TRUE(input.Open(Fixture("clip.mkv").c_str(), MediaInput::kFile));
    input.SetAudioOutput(48000);
    ASSERT_TRUE(input.Seek(1.5));
    std::vector<std::int16_t> samples(4800 * 2);
    long total = 0;
    for (int n; (n = input.ReadAudio(samples.data(), 4800)) > 0;)
    {
        total += n;
    }
    // From 1.5 to the end at 2.0 there is half a second, 24000 pairs at 48000. Sound kept from
    // before the seek time would push the total over the 10 ms allowed.
    EXPECT_NEAR(24000, total, 480);
}

TEST(MediaInput, RefusesWhatItMayNotReach)
{
    const std::string clip = Fixture("clip.mkv");
    struct Case
    {
        std::string url;
        MediaInput::Source source;
    } cases[] = {
        {"file://" + clip, MediaInput::kRemote},            // a remote source never reads files
        {"http://127.0.0.1:1/clip.mkv", MediaInput::kFile}, // a path is only ever a file name
        {Fixture("corrupt.mkv"), MediaInput::kFile},
    };
    for (const Case& c : cases)
    {
        MediaInput input;
        EXPECT_FALSE(input.Open(c.url.c_str(), c.source)) << c.url;
        EXPECT_STRNE("", input.ErrorText()) << c.url;
        EXPECT_FALSE(input.IsOpen());
    }

    // Bytes in memory play as the file does.
    std::ifstream file(clip, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
    MediaInput input;
    ASSERT_TRUE(input.OpenMemory(bytes.data(), bytes.size())) << input.ErrorText();
    EXPECT_NEAR(2.0, input.Duration(), 0.02);
    // Blue starts at exactly 1.0, so a frame due at the very time asked for must count as due.
    input.AdvanceTo(1.0);
    ExpectPixel(input, 0, 0, 255);
}
