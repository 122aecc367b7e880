/*
 * Plays short generated WAV files through event sounds and the audio player, and checks when their
 * Lua listeners are called and when released sounds are deleted. The mixer runs on a virtual
 * clock, so time passes only when a test renders frames; each frame is followed by a scheduler
 * run. Listeners are Lua functions that raise a global counter, which the tests read back.
 */
#include "Qel_AudioMixer.hpp"
#include "Qel_LuaContext.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_Scheduler.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "audio/Qel_PosixAudioPlayer.hpp"
#include "audio/Qel_PosixEventSound.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>
#include <sndfile.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

// Kept outside the sound, since it is read after the sound has been deleted.
int sSoundsDeleted = 0;

// At 8000 samples a second in one channel, a millisecond is 8 samples, so 30 ms gives 240. Closing
// the file completes it before the path is handed out.
std::string WriteWav(const std::string& name, int ms)
{
    const std::string path = ::testing::TempDir() + name;
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<short> samples(static_cast<size_t>(8 * ms), 3000);
    sf_writef_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    return path;
}

struct CountedSound : Qel::PosixEventSound
{
    using Qel::PosixEventSound::PosixEventSound;
    ~CountedSound() override { ++sSoundsDeleted; }
};

class LinuxSounds : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { setenv("ALSOFT_DRIVERS", "null", 0); }

    void SetUp() override
    {
        sSoundsDeleted = 0;
        Qel::AudioMixer::UseVirtualClock(true);
        runtime.reset(new Qel::Runtime(platform));
        ASSERT_TRUE(runtime->IsValid());
        L = runtime->VMContext();
        handle = runtime->GetLuaContext()->GetWeakRef();
        luaL_openlibs(L);
        ASSERT_EQ(0, luaL_dostring(L, "calls = 0 function f(e) calls = calls + 1 end"));
    }

    void TearDown() override
    {
        // The runtime goes first while the mixer is still up, then the mixer shuts down, and only
        // then does the clock return to real time.
        runtime.reset();
        Qel::AudioMixer::Quit();
        Qel::AudioMixer::UseVirtualClock(false);
    }

    void Listen(Qel::PlatformNotifier& notifier)
    {
        // SetListener reads the function at the top of the stack; popping it afterwards keeps the
        // stack level over repeated calls.
        lua_getglobal(L, "f");
        notifier.SetListener(L, -1);
        lua_pop(L, 1);
    }

    int Calls()
    {
        lua_getglobal(L, "calls");
        const int n = static_cast<int>(lua_tointeger(L, -1));
        lua_pop(L, 1);
        return n;
    }

    // Runs frames of the virtual clock for up to `ms` milliseconds, or until
    // `until` is true.
    template <typename Until> void RunFrames(int ms, Until until)
    {
        // Each turn counts as 10 ms, so 2000 allows up to 200 turns. The condition is tested
        // before each frame, and a sound that never ends makes the test fail rather than hang.
        for (int i = 0; i < ms / 10 && !until(); ++i)
        {
            Qel::AudioMixer::RenderFrame(100);
            // Running the scheduler after the frame lets work queued during that frame be handled
            // in the same turn.
            runtime->GetScheduler().Run();
        }
    }

    Qel::LinuxPlatform platform;
    std::unique_ptr<Qel::Runtime> runtime;
    lua_State* L = nullptr;
    Qel::WeakLuaStateRef handle{};
};

TEST_F(LinuxSounds, EventSoundsCompleteOnceAndAreDeletedWhenReleased)
{
    {
        Qel::PosixEventSound missing(handle);
        EXPECT_FALSE(missing.Load((::testing::TempDir() + "no-such.wav").c_str()));
    }
    const std::string path = WriteWav("event.wav", 30);
    // Allocated with new because Release ends the object's life itself; the test must not delete
    // it or use it after that.
    auto* sound = new CountedSound(handle);
    ASSERT_TRUE(sound->Load(path.c_str()));
    Listen(*sound);
    sound->Play();
    RunFrames(2000, [&] { return Calls() > 0; });
    EXPECT_EQ(Calls(), 1);
    EXPECT_FALSE(sound->IsPlaying());

    // Released while it plays: it lives until its end has been handled.
    Listen(*sound);
    sound->Play();
    sound->Release();
    EXPECT_EQ(sSoundsDeleted, 0);
    RunFrames(2000, [&] { return sSoundsDeleted > 0; });
    // The count of 2 shows that a sound released while playing still calls its listener before it
    // is deleted.
    EXPECT_EQ(Calls(), 2);
    EXPECT_EQ(sSoundsDeleted, 1);

    // Released while silent: deleted at once.
    auto* idle = new CountedSound(handle);
    ASSERT_TRUE(idle->Load(path.c_str()));
    idle->Release();
    EXPECT_EQ(sSoundsDeleted, 2);
}

TEST_F(LinuxSounds, ThePlayerReportsOnlyANaturalEnd)
{
    Qel::PosixAudioPlayer player(handle);
    // The sound lasts 3000 ms but only 100 ms of frames are run, so it cannot end by itself and
    // any call would come from Pause or Stop.
    ASSERT_TRUE(player.Load(WriteWav("player-long.wav", 3000).c_str()));
    Listen(player);
    player.Play();
    player.Pause();
    player.Play(); // goes on from the pause
    player.Stop();
    player.SetLooping(true);
    player.Play();
    RunFrames(100, [] { return false; });
    player.Stop();
    EXPECT_EQ(Calls(), 0);

    // Looping has to be turned off before the short sound, which would otherwise repeat and never
    // reach a natural end.
    player.SetLooping(false);
    ASSERT_TRUE(player.Load(WriteWav("player-short.wav", 30).c_str()));
    player.SetVolume(0.5f);
    player.Play();
    RunFrames(2000, [&] { return Calls() > 0; });
    EXPECT_EQ(Calls(), 1);
    EXPECT_EQ(player.GetVolume(), 0.5f);
}

} // namespace
