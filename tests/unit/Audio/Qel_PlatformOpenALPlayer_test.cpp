#include "Qel_AudioMixer.hpp"
#include "Qel_PlatformOpenALPlayer.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Writes a 16-bit mono WAV of `ms` milliseconds at 8 kHz.
std::string WriteWav(const std::string& name, int ms)
{
    const std::string path = ::testing::TempDir() + name;
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<short> samples(static_cast<size_t>(8 * ms));
    for (size_t i = 0; i < samples.size(); ++i)
    {
        samples[i] = (i / 10) % 2 ? 6000 : -6000;
    }
    sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    return path;
}

struct Finish
{
    int channel;
    bool completed;
};

// Records the kit's completions instead of sending them to Lua.
class RecordingPlayer : public Qel::PlatformOpenALPlayer
{
public:
    void OnChannelFinished(int channel, uint32_t, void*, bool completed) override
    {
        // As the player does: the channel's listener is taken once.
        const int ref = SwapChannelListener(channel, kNoListener);
        std::lock_guard<std::mutex> lock(fMutex);
        fFinished.push_back({channel, completed});
        if (fCleared && ref != kNoListener)
        {
            ++fListenersAfterClear;
        }
    }
    void ClearChannelListeners()
    {
        PlatformOpenALPlayer::ClearChannelListeners();
        std::lock_guard<std::mutex> lock(fMutex);
        fCleared = true;
    }
    int ListenersAfterClear()
    {
        std::lock_guard<std::mutex> lock(fMutex);
        return fListenersAfterClear;
    }
    std::vector<Finish> Finished()
    {
        std::lock_guard<std::mutex> lock(fMutex);
        return fFinished;
    }
    // Plays frames on the virtual clock (at most ten seconds of them) until
    // the kit has reported `count` completions.
    std::vector<Finish> WaitFor(size_t count)
    {
        for (int frame = 0; frame < 600 && Finished().size() < count; ++frame)
        {
            Qel::AudioMixer::RenderFrame(60);
        }
        return Finished();
    }

private:
    std::mutex fMutex;
    std::vector<Finish> fFinished;
    bool fCleared = false;
    int fListenersAfterClear = 0;
};

struct PlayerTest : ::testing::Test
{
    static void SetUpTestSuite() { setenv("ALSOFT_DRIVERS", "null", 0); }
    // The kit on the virtual clock: sounds end after the frames rendered,
    // however busy the machine is.
    explicit PlayerTest(bool virtualClock = true)
    {
        Qel::AudioMixer::UseVirtualClock(virtualClock);
        EXPECT_TRUE(player.Initialize());
    }
    ~PlayerTest() override
    {
        player.Shutdown();
        Qel::AudioMixer::UseVirtualClock(false);
    }
    RecordingPlayer player;
};

TEST_F(PlayerTest, SoundsAreSharedPerPathAndFreedOnTheLastRelease)
{
    const std::string path = WriteWav("shared.wav", 50);
    void* a = player.LoadSound(path.c_str());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(player.LoadSound(path.c_str()), a);
    EXPECT_EQ(player.GetDuration(a), 50);
    player.FreeSound(a);
    EXPECT_TRUE(player.IsValidData(a));
    player.FreeSound(a);
    EXPECT_FALSE(player.IsValidData(a));
    player.FreeSound(a); // a third release does nothing
    void* b = player.LoadSound(path.c_str());
    EXPECT_TRUE(player.IsValidData(b));
    player.FreeSound(b);
}

TEST_F(PlayerTest, StreamsAreNeverShared)
{
    // Long enough not to fit its start-up buffers.
    const std::string path = WriteWav("stream.wav", 2000);
    void* a = player.LoadStream(path.c_str(), 0, 0, 0, 0);
    void* b = player.LoadStream(path.c_str(), 0, 0, 0, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    player.FreeSound(a);
    EXPECT_FALSE(player.IsValidData(a));
    EXPECT_TRUE(player.IsValidData(b));
    player.FreeSound(b);
}

TEST_F(PlayerTest, LongStreamsPlayThroughTheirQueueAndLoop)
{
    // 300 ms is far more than two start-up buffers of 1 KiB.
    void* stream = player.LoadStream(WriteWav("queued.wav", 300).c_str(), 1024, 4, 2, 1);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(player.GetDuration(stream), 300);
    ASSERT_EQ(player.PlayChannel(8, stream, 1, -1), 8);
    EXPECT_EQ(player.PlayChannel(9, stream, 0, -1), -1); // one channel at a time
    EXPECT_EQ(player.SeekChannel(8, 100), 1);
    EXPECT_TRUE(player.RewindData(stream));
    const std::vector<Finish> finished = player.WaitFor(1);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].channel, 8);
    EXPECT_TRUE(finished[0].completed);
    // Its queue is free again for the next play, which a stop ends.
    ASSERT_EQ(player.PlayChannel(9, stream, -1, -1), 9);
    EXPECT_EQ(player.StopChannel(9), 1);
    player.FreeSound(stream);
    EXPECT_FALSE(player.IsValidData(stream));
}

TEST_F(PlayerTest, MissingAndCorruptFilesLoadNothing)
{
    const std::string bad = ::testing::TempDir() + "corrupt.wav";
    FILE* f = std::fopen(bad.c_str(), "wb");
    std::fputs("RIFF....WAVEjunk", f);
    std::fclose(f);
    EXPECT_EQ(player.LoadSound(bad.c_str()), nullptr);
    EXPECT_EQ(player.LoadSound((::testing::TempDir() + "none.wav").c_str()), nullptr);
    EXPECT_EQ(player.LoadStream(bad.c_str(), 0, 0, 0, 0), nullptr);
}

TEST_F(PlayerTest, ChannelBookkeeping)
{
    void* data = player.LoadSound(WriteWav("long.wav", 3000).c_str());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(player.CountTotalChannels(), 32);
    EXPECT_EQ(player.GetSourceFromChannel(-1), 0u);
    EXPECT_EQ(player.GetChannelFromSource(0), -1);

    EXPECT_EQ(player.ReserveChannels(2), 2);
    EXPECT_EQ(player.CountReservedChannels(), 2);
    EXPECT_EQ(player.FindFreeChannel(-1), 0);
    EXPECT_EQ(player.FindFreeChannel(1), 1);
    EXPECT_EQ(player.PlayChannel(-1, data, 0, -1), 2); // skips the reserved ones
    EXPECT_EQ(player.PlayChannel(0, data, 0, -1), 0);  // a reserved one by name
    EXPECT_EQ(player.PlayChannel(0, data, 0, -1), -1); // busy
    EXPECT_EQ(player.PlayChannel(1, nullptr, 0, -1), -1);
    EXPECT_EQ(player.GetChannelFromSource(player.GetSourceFromChannel(2)), 2);
    EXPECT_EQ(player.CountUsedChannels(), 2);
    EXPECT_EQ(player.CountUnreservedUsedChannels(), 1);
    EXPECT_EQ(player.CountUnreservedFreeChannels(), 29);

    EXPECT_EQ(player.PauseChannel(-1), 2);
    EXPECT_EQ(player.IsChannelPaused(2), 1);
    EXPECT_EQ(player.IsChannelPlaying(2), 0);
    EXPECT_EQ(player.IsChannelActive(2), 1);
    EXPECT_EQ(player.ResumeChannel(0), 1);
    EXPECT_EQ(player.IsChannelPlaying(40), -1);

    // Freeing data a channel plays is refused.
    player.FreeSound(data);
    EXPECT_TRUE(player.IsValidData(data));

    // Streams too: refused while one plays, freed after.
    void* stream = player.LoadStream(WriteWav("bookkept.wav", 3000).c_str(), 0, 0, 0, 0);
    ASSERT_EQ(player.PlayChannel(5, stream, 0, -1), 5);
    player.FreeSound(stream);
    EXPECT_TRUE(player.IsValidData(stream));
    EXPECT_EQ(player.StopChannel(5), 1);
    player.FreeSound(stream);
    EXPECT_FALSE(player.IsValidData(stream));

    const size_t before = player.Finished().size();
    EXPECT_EQ(player.StopChannel(-1), 2);
    // Halting reports at once, as stopped rather than completed.
    const std::vector<Finish> finished = player.Finished();
    ASSERT_EQ(finished.size(), before + 2u);
    EXPECT_FALSE(finished[before].completed);
    EXPECT_FALSE(finished[before + 1].completed);
    EXPECT_EQ(player.CountFreeChannels(), 32);
    player.ReserveChannels(0);

    // The refused free changed nothing: now that nothing plays it, one more
    // frees the data, and a new load decodes it afresh.
    player.FreeSound(data);
    EXPECT_FALSE(player.IsValidData(data));
}

TEST_F(PlayerTest, ChannelsThatEndByThemselvesReportCompletion)
{
    void* shortSound = player.LoadSound(WriteWav("short.wav", 30).c_str());
    void* longSound = player.LoadSound(WriteWav("long2.wav", 3000).c_str());
    ASSERT_EQ(player.PlayChannel(4, shortSound, 1, -1), 4); // plays twice
    ASSERT_EQ(player.PlayChannel(6, longSound, -1, 40), 6); // cut short by its duration
    ASSERT_EQ(player.PlayChannel(7, longSound, -1, -1), 7);
    ASSERT_EQ(player.FadeOutChannel(7, 30), 1);
    std::vector<Finish> finished = player.WaitFor(3);
    ASSERT_EQ(finished.size(), 3u);
    for (const Finish& f : finished)
    {
        // A fade-out halts the channel; the others ran their course.
        EXPECT_EQ(f.completed, f.channel != 7) << f.channel;
    }
    EXPECT_EQ(player.IsChannelActive(-1), 0);
}

TEST_F(PlayerTest, VolumesAndSuspension)
{
    EXPECT_TRUE(player.SetMasterVolume(0.0f));
    EXPECT_EQ(player.GetMasterVolume(), 0.0f);
    EXPECT_TRUE(player.SetMasterVolume(0.25f));
    EXPECT_EQ(player.GetMasterVolume(), 0.25f);
    EXPECT_TRUE(player.SetVolume(3, 0.5f));
    EXPECT_EQ(player.GetVolume(3), 0.5f);
    player.SetVolume(-1, 1.0f);

    void* data = player.LoadSound(WriteWav("suspend.wav", 3000).c_str());
    ASSERT_EQ(player.PlayChannel(1, data, 0, -1), 1);
    player.Resume(); // without a suspension: nothing
    EXPECT_FALSE(player.IsPlaybackSuspended());
    player.Suspend();
    player.Suspend();
    EXPECT_TRUE(player.IsSuspended());
    EXPECT_TRUE(player.IsPlaybackSuspended());
    EXPECT_EQ(player.IsChannelPaused(1), 1);
    player.Resume();
    EXPECT_FALSE(player.IsSuspended());
    EXPECT_FALSE(player.IsPlaybackSuspended());
    EXPECT_EQ(player.IsChannelPlaying(1), 1);
    player.StopChannel(1);
}

// A full-screen clip holds the game's channels while the clip's own voice,
// fed by its owner, plays on (on the virtual clock: its buffers are used up
// by the frames rendered).
TEST_F(PlayerTest, HeldChannelsWaitWhileAFedVoicePlays)
{
    void* data = player.LoadSound(WriteWav("hold.wav", 3000).c_str());
    ASSERT_EQ(player.PlayChannel(1, data, 0, -1), 1);
    ASSERT_EQ(player.PlayChannel(2, data, 0, -1), 2);
    ASSERT_EQ(player.PauseChannel(2), 1);
    Qel::AudioMixerVoice* voice = Qel::AudioMixer::CreateVoice(nullptr, nullptr);
    ASSERT_NE(voice, nullptr);
    ASSERT_EQ(Qel::AudioMixer::FreeVoiceBuffers(voice), 8);
    const std::vector<int16_t> chunk(441 * 2, 5000); // 10 ms of stereo at 44.1 kHz
    ASSERT_TRUE(Qel::AudioMixer::QueueVoice(voice, chunk.data(), 441, 44100));
    ASSERT_TRUE(Qel::AudioMixer::QueueVoice(voice, chunk.data(), 441, 44100));
    EXPECT_EQ(Qel::AudioMixer::FreeVoiceBuffers(voice), 6);

    Qel::AudioMixer::HoldChannels(true);
    EXPECT_TRUE(Qel::AudioMixer::ChannelsHeld());
    EXPECT_EQ(player.IsChannelPaused(1), 1);
    ASSERT_EQ(player.PlayChannel(3, data, 0, -1), 3); // waits for the end of the hold
    EXPECT_EQ(player.IsChannelPaused(3), 1);
    EXPECT_EQ(player.ResumeChannel(2), 1); // waits too
    EXPECT_EQ(player.IsChannelPaused(2), 1);
    EXPECT_EQ(player.PauseChannel(1), 1); // paused by the game: stays paused

    // Only the voice is heard, for its 20 ms (882 samples), and two frames
    // at 60 a second use it up.
    std::vector<int16_t> heard;
    Qel::AudioMixer::SetRenderSink(
        [](const int16_t* stereo, int frames, uint32_t, void* out)
        {
            auto* v = static_cast<std::vector<int16_t>*>(out);
            v->insert(v->end(), stereo, stereo + frames * 2);
        },
        &heard);
    Qel::AudioMixer::RenderFrame(60);
    Qel::AudioMixer::RenderFrame(60);
    Qel::AudioMixer::SetRenderSink(nullptr, nullptr);
    ASSERT_EQ(heard.size(), size_t(735 * 2 * 2));
    EXPECT_NE(heard[100 * 2], 0);         // the voice, 2 ms in
    EXPECT_NE(heard[(735 + 100) * 2], 0); // 18.9 ms in
    EXPECT_EQ(heard[(735 + 200) * 2], 0); // 21.2 ms in: nothing after its 20 ms
    EXPECT_EQ(Qel::AudioMixer::FreeVoiceBuffers(voice), 8);

    Qel::AudioMixer::HoldChannels(false);
    EXPECT_FALSE(Qel::AudioMixer::ChannelsHeld());
    EXPECT_EQ(player.IsChannelPaused(1), 1);
    EXPECT_EQ(player.IsChannelPlaying(2), 1);
    EXPECT_EQ(player.IsChannelPlaying(3), 1);
    player.StopChannel(-1);
    Qel::AudioMixer::DestroyVoice(voice);
    player.FreeSound(data);
}

// A tone of `ms` milliseconds at 44.1 kHz in the given libsndfile format.
std::string WriteTone(const std::string& name, int format, int ms)
{
    const std::string path = ::testing::TempDir() + name;
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file)
    {
        return "";
    }
    std::vector<short> samples(static_cast<size_t>(441 * ms / 10));
    for (size_t i = 0; i < samples.size(); ++i)
    {
        samples[i] = static_cast<short>(
            8000.0 * std::sin(2 * 3.14159265358979 * 440.0 * static_cast<double>(i) / 44100.0));
    }
    sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    return path;
}

TEST_F(PlayerTest, EveryFormatLoadsWithItsLength)
{
    struct Case
    {
        const char* name;
        int format;
        int slack; // milliseconds an encoder may pad
    };
    const Case cases[] = {
        {"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0},
        {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0},
        {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 0},
        {"tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 60},
    };
    for (const Case& c : cases)
    {
        const std::string path = WriteTone(c.name, c.format, 1000);
        ASSERT_FALSE(path.empty()) << c.name;
        void* sound = player.LoadSound(path.c_str());
        ASSERT_NE(sound, nullptr) << c.name;
        EXPECT_NEAR(player.GetDuration(sound), 1000, c.slack) << c.name;
        player.FreeSound(sound);
        void* stream = player.LoadStream(path.c_str(), 0, 0, 0, 0);
        ASSERT_NE(stream, nullptr) << c.name;
        EXPECT_NEAR(player.GetDuration(stream), 1000, c.slack) << c.name;
        player.FreeSound(stream);
    }
    // No AAC decoder: an M4A container loads nothing.
    const std::string m4a = ::testing::TempDir() + "tone.m4a";
    FILE* f = std::fopen(m4a.c_str(), "wb");
    const char ftyp[] = "\0\0\0\x18"
                        "ftypM4A \0\0\0\0M4A mp42isom";
    std::fwrite(ftyp, 1, sizeof ftyp - 1, f);
    std::fclose(f);
    EXPECT_EQ(player.LoadSound(m4a.c_str()), nullptr);
    EXPECT_EQ(player.LoadStream(m4a.c_str(), 0, 0, 0, 0), nullptr);
}

// Plays and stops on every channel while other sounds end by themselves,
// with the bookkeeping thread running: each play reports its end exactly
// once, and none reports to a listener after ClearChannelListeners.
// The kit in real time, its bookkeeping thread running beside the test.
struct RealTimePlayerTest : PlayerTest
{
    RealTimePlayerTest() : PlayerTest(false) {}
};

TEST_F(RealTimePlayerTest, BusyChannelsReportEachEndOnce)
{
    void* shortSound = player.LoadSound(WriteWav("blip.wav", 15).c_str());
    void* longSound = player.LoadSound(WriteWav("hum.wav", 2000).c_str());
    ASSERT_NE(shortSound, nullptr);
    ASSERT_NE(longSound, nullptr);
    int started = 0;
    for (int round = 0; round < 40; ++round)
    {
        for (int ch = 0; ch < Qel::PlatformOpenALPlayer::kNumChannels; ++ch)
        {
            if (player.IsChannelActive(ch) == 0)
            {
                player.SwapChannelListener(ch, 1000 + ch);
                if (player.PlayChannel(ch, (ch + round) % 3 ? shortSound : longSound, 0, -1) == ch)
                {
                    ++started;
                }
            }
            else if ((ch + round) % 5 == 0)
            {
                player.StopChannel(ch);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    player.ClearChannelListeners();
    player.StopChannel(-1);
    const std::vector<Finish> finished = player.Finished();
    EXPECT_EQ(static_cast<int>(finished.size()), started);
    EXPECT_EQ(player.ListenersAfterClear(), 0);
}

} // namespace
