/*
 * Checks what the Linux device says about its machine, which notifications it has on, the id it
 * derives and how it grades location accuracy. The id needs a platform: it is the MD5, in hex, of
 * a UUID stored in that platform's preferences, so it lasts with their folder and differs between
 * folders. Without a platform there is no id, while the other answers still work.
 */
#include "Qel_PreferenceLookupResult.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "system/Qel_LinuxDevice.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

using Qel::LinuxDevice;
using Qel::MPlatformDevice;

TEST(LinuxDevice, AnswersAsALinuxMachine)
{
    LinuxDevice device;
    EXPECT_STREQ("linux", device.GetPlatform());
    EXPECT_STREQ("Linux", device.GetPlatformName());
    EXPECT_EQ(MPlatformDevice::kDeviceEnvironment, device.GetEnvironment());
    EXPECT_STRNE("", device.GetArchitectureInfo());
    EXPECT_STRNE("", device.GetPlatformVersion());
    EXPECT_STRNE("", device.GetName());
    EXPECT_FALSE(device.Activate(MPlatformDevice::kControllerUserInteraction));
}

TEST(LinuxDevice, NotificationMaskHoldsOnlyKnownKinds)
{
    LinuxDevice device;
    device.BeginNotifications(MPlatformDevice::kKeyEvent);
    // Runs past both ends of the known kinds, so a number out of range cannot pass for the one
    // turned on.
    for (int kind = -2; kind <= 16; ++kind)
    {
        EXPECT_EQ(kind == MPlatformDevice::kKeyEvent, device.DoesNotify(kind)) << kind;
    }
    device.BeginNotifications(15);
    device.BeginNotifications(-2);
    EXPECT_FALSE(device.DoesNotify(15));
    EXPECT_FALSE(device.DoesNotify(-2));
    device.EndNotifications(MPlatformDevice::kKeyEvent);
    EXPECT_FALSE(device.DoesNotify(MPlatformDevice::kKeyEvent));
    // Having a source does not depend on being turned on: key events were ended just above and
    // still have one.
    EXPECT_FALSE(device.HasEventSource(MPlatformDevice::kCollisionEvent));
    EXPECT_TRUE(device.HasEventSource(MPlatformDevice::kKeyEvent));
}

// The id is the game's own: the digest of a UUID kept in its preferences.
TEST(LinuxDevice, IdentifierIsTheDigestOfTheGamesStoredUUID)
{
    // A writable array, because mkdtemp puts the final name over the X's.
    char pattern[] = "/tmp/korvel-device-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string root = pattern;
    std::string id;
    {
        Qel::LinuxPlatform platform("/tmp", (root + "/a").c_str());
        LinuxDevice device(&platform);
        const char* first = device.GetUniqueIdentifier(MPlatformDevice::kDeviceIdentifier);
        ASSERT_NE(nullptr, first);
        id = first;
        // An MD5 is 16 bytes, two hex digits each.
        ASSERT_EQ(32u, id.size());
        for (char c : id)
        {
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c)) && !std::isupper(c)) << id;
        }
        EXPECT_EQ(id, device.GetUniqueIdentifier(MPlatformDevice::kHardwareIdentifier));
        Qel::PreferenceLookupResult stored = Qel::PreferenceLookupResult::kPreferenceNotFound;
        ASSERT_TRUE(platform.GetPreference("app", "KorvelID", stored));
        const std::string uuid = *stored.GetValue().ToString().GetValue();
        // 32 hex digits and 4 hyphens.
        EXPECT_EQ(36u, uuid.size()) << uuid;
        EXPECT_EQ(id, LinuxDevice::MD5Hex(uuid));
        for (int kind : {2, 3, 4, 5, 6, 7, 8, -1})
        {
            EXPECT_EQ(nullptr, device.GetUniqueIdentifier(kind)) << kind;
        }
    }
    {
        // The first platform is gone by now, so an equal id can only come from what it stored in
        // folder a.
        Qel::LinuxPlatform again("/tmp", (root + "/a").c_str());
        EXPECT_EQ(id, LinuxDevice(&again).GetUniqueIdentifier(0));
        Qel::LinuxPlatform other("/tmp", (root + "/b").c_str());
        EXPECT_NE(id, LinuxDevice(&other).GetUniqueIdentifier(0));
    }
    EXPECT_EQ(nullptr, LinuxDevice().GetUniqueIdentifier(0));
    // The well-known MD5 of "abc", which checks the digest apart from the stored UUID.
    EXPECT_EQ("900150983cd24fb0d6963f7d28e17f72", LinuxDevice::MD5Hex("abc"));
    std::system(("rm -rf '" + root + "'").c_str());
}

TEST(LinuxDevice, LocationAccuracyClasses)
{
    struct Case
    {
        float meters;
        int expected;
    };
    // A limit belongs to the class above it: 9.9 gives 0 and 10.0 gives 1. 2999.5 stays in class
    // 3, so metres are not rounded first, and a negative value falls into class 0.
    const Case cases[] = {{9.9f, 0},    {10.0f, 1},   {99.9f, 1}, {100.0f, 2},
                          {2999.5f, 3}, {3000.0f, 4}, {-5.0f, 0}, {1.0e12f, 4}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, LinuxDevice::LocationAccuracyClass(c.meters)) << c.meters;
    }
}
