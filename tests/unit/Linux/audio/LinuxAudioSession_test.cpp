/*
 * Checks the audio session's category changes, interruptions and typed properties. The session's
 * state is shared by the whole process: static calls change it and the fixture's session object
 * reads it back, so it is reset before and after each test. Interruptions also reach the shared
 * OpenAL player when one exists.
 */
#include "Qel_AudioMixer.hpp"
#include "Qel_PlatformOpenALPlayer.hpp"
#include "audio/Qel_LinuxAudioSessionManager.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

using Qel::FourCharCode;
using Qel::LinuxAudioSessionManager;

// Packs four characters with the first in the highest byte, so "chbd" gives 0x63686264. The text
// must have at least four characters, and the unsigned cast keeps a byte above 127 from spreading
// its sign over the others.
uint32_t Code(const char* text)
{
    uint32_t code = 0;
    for (int i = 0; i < 4; ++i)
    {
        code = code << 8 | static_cast<unsigned char>(text[i]);
    }
    return code;
}

class LinuxAudioSession : public ::testing::Test
{
protected:
    // Selects OpenAL Soft's silent backend so that no sound hardware is needed. The last argument
    // 0 keeps a driver already chosen in the environment.
    static void SetUpTestSuite() { setenv("ALSOFT_DRIVERS", "null", 0); }
    void SetUp() override
    {
        // The query is cleared before the reset because the reset uses it to choose the starting
        // category; the other way round, a query from an earlier test would still count.
        LinuxAudioSessionManager::SetBackgroundAudioQuery(nullptr);
        LinuxAudioSessionManager::ResetForTesting();
    }
    void TearDown() override { LinuxAudioSessionManager::ResetForTesting(); }

    LinuxAudioSessionManager session;
};

TEST_F(LinuxAudioSession, RecordingSwitchesTheCategoryAndPutsItBack)
{
    EXPECT_FALSE(session.AudioSessionActive());
    EXPECT_EQ(session.Category(), FourCharCode("solo"));
    EXPECT_FALSE(session.AllowsAudioDuringScreenLock());

    // Recording from the "solo" category activates the session and moves it to "plar", remembering
    // the old category for the restore.
    session.SetImplicitRecordingModeIfNecessary();
    EXPECT_TRUE(session.AudioSessionActive());
    EXPECT_EQ(session.Category(), FourCharCode("plar"));
    EXPECT_TRUE(session.AllowsAudioDuringScreenLock());
    session.RestoreAudioSessionCategoryIfNecessary();
    EXPECT_EQ(session.Category(), FourCharCode("solo"));

    // Already able to record: nothing saved, and the restore puts back what
    // was saved before.
    session.SetPropertyUInt32(FourCharCode("acat"), FourCharCode("reca"));
    // "reca" can already record, so this call changes nothing and saves nothing. The restore after
    // it must therefore leave "reca" alone and not return to "solo".
    session.SetImplicitRecordingModeIfNecessary();
    EXPECT_EQ(session.Category(), FourCharCode("reca"));
    session.RestoreAudioSessionCategoryIfNecessary(); // still managed by hand
    EXPECT_EQ(session.Category(), FourCharCode("reca"));
}

TEST_F(LinuxAudioSession, BackgroundAudioStartsInMediaPlayback)
{
    LinuxAudioSessionManager::SetBackgroundAudioQuery([] { return true; });
    // The fixture's reset ran without a query, so a second one is needed for the new answer to
    // take effect.
    LinuxAudioSessionManager::ResetForTesting();
    EXPECT_TRUE(session.SupportsBackgroundAudio());
    EXPECT_EQ(session.Category(), FourCharCode("medi"));
    EXPECT_TRUE(session.AllowsAudioDuringScreenLock());
}

TEST_F(LinuxAudioSession, InterruptionsSuspendAndResumeThePlayer)
{
    // Without a player the notification is ignored.
    ASSERT_EQ(Qel::PlatformOpenALPlayer::SharedInstance(), nullptr);
    LinuxAudioSessionManager::InterruptionListener(1);
    EXPECT_FALSE(session.InInterruption());

    Qel::PlatformOpenALPlayer* player = Qel::PlatformOpenALPlayer::RetainInstance();
    ASSERT_TRUE(player->Initialize());
    // State 1 begins an interruption and 0 ends it. Beginning suspends the player and deactivates
    // the session; ending undoes both.
    LinuxAudioSessionManager::InterruptionListener(1);
    EXPECT_TRUE(session.InInterruption());
    EXPECT_TRUE(player->IsPlaybackSuspended());
    EXPECT_FALSE(session.AudioSessionActive());
    LinuxAudioSessionManager::InterruptionListener(7); // not a state
    EXPECT_TRUE(session.InInterruption());
    LinuxAudioSessionManager::InterruptionListener(0);
    EXPECT_FALSE(session.InInterruption());
    EXPECT_FALSE(player->IsPlaybackSuspended());
    EXPECT_TRUE(session.AudioSessionActive());
    // Balances RetainInstance. The check at the top of this test expects no shared player, so one
    // kept alive by any test would break it.
    Qel::PlatformOpenALPlayer::ReleaseInstance();
}

TEST_F(LinuxAudioSession, TypedProperties)
{
    struct Case
    {
        const char* code;
        char type;
    };
    const Case types[] = {{"chbd", 'f'}, {"iobd", 'f'}, {"chsr", 'd'}, {"hwsr", 'd'},
                          {"wxyz", 'B'}, {"acat", 'I'}, {"zzzz", 'I'}};
    for (const Case& c : types)
    {
        EXPECT_EQ(session.GetPropertyType(Code(c.code)), c.type) << c.code;
    }
    session.SetPropertyBool(FourCharCode("wxyz"), true);
    EXPECT_TRUE(session.GetPropertyBool(FourCharCode("wxyz")));
    EXPECT_EQ(session.GetPropertyUInt32(FourCharCode("zzzz")), 0u);
    session.SetPropertyFloat32(FourCharCode("iobd"), 0.5f);
    EXPECT_EQ(session.GetPropertyFloat32(FourCharCode("iobd")), 0.5f);
    // Writing this property is accepted without effect: it still reads 0 afterwards.
    session.SetPropertyUInt32(FourCharCode("othr"), 1);
    EXPECT_EQ(session.GetPropertyUInt32(FourCharCode("othr")), 0u);
    // The sample rate is not stored in the session's own defaults alone; it has to agree with the
    // mixer's device frequency.
    EXPECT_EQ(session.GetPropertyFloat64(FourCharCode("chsr")),
              static_cast<double>(Qel::AudioMixer::DeviceFrequency()));
}

} // namespace
