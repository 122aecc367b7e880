// Desktop notifications: shown only for a window without the focus, and a
// desktop that cannot show them (no bus, a bus that cannot be reached, a
// bus without a notification service) is logged once and never waited on.

#include "services/Qel_DesktopNotifications.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value) : fName(name)
    {
        const char* old = std::getenv(name);
        fHad = old != nullptr;
        fOld = old ? old : "";
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { fHad ? setenv(fName, fOld.c_str(), 1) : unsetenv(fName); }

private:
    const char* fName;
    bool fHad;
    std::string fOld;
};

TEST(DesktopNotifications, OnlyAWindowWithoutTheFocusShowsThem)
{
    // No bus: whatever is handed over is dropped at once.
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    Qel::DesktopNotifications notifications;
    EXPECT_FALSE(notifications.Notify("t", "headless: no window"));
    notifications.SetWindow(true);
    EXPECT_FALSE(notifications.Notify("t", "the window has the focus"));
    notifications.SetFocused(false);
    EXPECT_TRUE(notifications.Notify("t", "the window lost the focus"));
    notifications.WaitIdle();
    EXPECT_FALSE(notifications.IsAvailable());
    EXPECT_EQ(notifications.Problem(), "no session bus");
    // Found unavailable: nothing more is tried.
    EXPECT_FALSE(notifications.Notify("t", "again"));
}

TEST(DesktopNotifications, ABusThatCannotBeReachedIsLoggedAndLeftAlone)
{
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/korvel-test-bus");
    Qel::DesktopNotifications notifications;
    notifications.Post("t", "one");
    notifications.Post("t", "two");
    notifications.WaitIdle();
    EXPECT_FALSE(notifications.IsAvailable());
    EXPECT_FALSE(notifications.Problem().empty());
    notifications.Post("t", "three");
    notifications.WaitIdle();
}

// Run by the ctest desktop-notifications/no-daemon inside a private session
// bus of its own (dbus-run-session), where no notification service runs;
// elsewhere it would reach the developer's desktop, so it is skipped.
TEST(DesktopNotifications, PrivateBusWithoutADaemon)
{
    if (!std::getenv("KORVEL_TEST_PRIVATE_BUS"))
    {
        GTEST_SKIP() << "runs inside dbus-run-session only";
    }
    Qel::DesktopNotifications notifications;
    notifications.Post("Korvel", "no daemon listens");
    notifications.WaitIdle();
    EXPECT_FALSE(notifications.IsAvailable());
    EXPECT_NE(notifications.Problem().find("org.freedesktop.Notifications"), std::string::npos)
        << notifications.Problem();
}

} // namespace
