#include "media/Qel_ClipRecorder.hpp"
#include "media/Qel_ClipSound.hpp"
#include "media/Qel_MediaInput.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using Qel::ClipRecorder;
using Qel::ClipSound;
using Qel::MediaInput;
using Qel::MediaProbe;

// A second recorded at 30 frames a second, with the fake tone taken frame by
// frame as the camera picker does, or without sound: the clip's sound is as
// long as the pictures, sample for sample, and a clip without it has none.
TEST(ClipRecorder, SoundIsRecordedAsLongAsThePictures)
{
    for (const bool sound : {true, false})
    {
        const std::string path = testing::TempDir() + "clip-recorder-" + std::to_string(getpid()) +
                                 (sound ? "-sound" : "") + ".mkv";
        ClipRecorder recorder;
        std::string error;
        ASSERT_TRUE(recorder.Open(path, 64, 48, 0, sound, error)) << error;
        EXPECT_EQ(sound, recorder.HasSound());
        ClipSound tone;
        ASSERT_TRUE(tone.Start(true, ClipRecorder::kSoundRate));
        std::vector<std::uint8_t> picture(64 * 48 * 4, 200);
        std::vector<std::int16_t> taken;
        for (int frame = 0; frame <= 30; ++frame)
        {
            const double seconds = frame / 30.0;
            tone.Take(seconds, taken);
            if (sound)
            {
                ASSERT_TRUE(recorder.AddSound(taken.data(), int(taken.size())));
            }
            ASSERT_TRUE(recorder.AddFrame(picture.data(), seconds));
        }
        EXPECT_EQ(sound ? ClipRecorder::kSoundRate : 0, recorder.SoundSamples());
        ASSERT_TRUE(recorder.Finish());

        MediaProbe probe;
        ASSERT_TRUE(MediaInput::Probe(path.c_str(), probe));
        EXPECT_EQ(sound, probe.hasAudio);
        EXPECT_NEAR(1.0, probe.duration, 0.05);
        if (sound)
        {
            MediaInput input;
            ASSERT_TRUE(input.Open(path.c_str(), MediaInput::kFile));
            input.SetAudioOutput(ClipRecorder::kSoundRate);
            std::vector<std::int16_t> samples(4800 * 2);
            long total = 0;
            double sum = 0.0;
            for (int n; (n = input.ReadAudio(samples.data(), 4800)) > 0; total += n)
            {
                for (int i = 0; i < n; ++i)
                {
                    sum += double(samples[i * 2]) * samples[i * 2];
                }
            }
            EXPECT_EQ(ClipRecorder::kSoundRate, total);
            // The tone's amplitude 8000 (RMS 5657), spread on two sides at
            // -3 dB: RMS about 4000 on each.
            EXPECT_NEAR(4000.0, std::sqrt(sum / double(total)), 200.0);
        }
        unlink(path.c_str());
    }
}
