// Plugin services: banner placement, notification dates, popover arrows,
// checked whole numbers.

#include "LinuxNativePopupProviders.hpp"
#include "services/Qel_NotificationScheduler.hpp"
#include "services/Qel_PluginSupport.hpp"
#include "services/Qel_TestAdService.hpp"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

namespace
{

// The frame is centred across the width and sits above the inset. On the pad, x = (1024 - 728) / 2
// = 148 and y = 1366 - 20 - 90 = 1256; on the tall phone, x = (375 - 320) / 2 = 27.5 and y = 812 -
// 34 - 50 = 728.
TEST(TestAdService, BannerSitsCentredAtTheBottom)
{
    const struct
    {
        bool pad;
        double w, h, inset;
        float x, y, bw, bh;
    } cases[] = {
        {true, 1024, 1366, 20, 148, 1256, 728, 90},
        {false, 320, 480, 0, 0, 430, 320, 50},
        {false, 375, 812, 34, 27.5f, 728, 320, 50},
    };
    for (const auto& c : cases)
    {
        float x, y, w, h;
        Qel::TestAdService::BannerFrame(c.pad, c.w, c.h, c.inset, x, y, w, h);
        EXPECT_FLOAT_EQ(c.x, x);
        EXPECT_FLOAT_EQ(c.y, y);
        EXPECT_FLOAT_EQ(c.bw, w);
        EXPECT_FLOAT_EQ(c.bh, h);
    }
}

TEST(NotificationScheduler, DateTablesAgainstAFixedNow)
{
    const char* savedZone = std::getenv("TZ");
    // Copied into a string, because the setenv below may invalidate the pointer getenv returned.
    const std::string saved = savedZone ? savedZone : "";
    setenv("TZ", "UTC", 1);
    tzset();
    // 2026-03-15 10:00:00 UTC
    const std::time_t now = 1773568800;
    using F = Qel::NotificationScheduler::DateFields;
    // Builds the expected time with timegm, which reads the fields as UTC whatever TZ says. Months
    // are given as 1 to 12 here and stored as 0 to 11.
    auto at = [](int y, int mo, int d, int h, int mi, int s)
    {
        struct tm t = {};
        t.tm_year = y - 1900;
        t.tm_mon = mo - 1;
        t.tm_mday = d;
        t.tm_hour = h;
        t.tm_min = mi;
        t.tm_sec = s;
        return static_cast<double>(timegm(&t));
    };
    F full;
    full.hasYear = full.hasMonth = full.hasDay = true;
    full.year = 2027;
    full.month = 2;
    full.day = 3;
    full.hour = 4;
    full.minute = 5;
    full.second = 6;
    EXPECT_EQ(at(2027, 2, 3, 4, 5, 6), Qel::NotificationScheduler::FireTimeForDate(full, now));

    F month13 = full;
    month13.month = 13; // not a month: the current one
    EXPECT_EQ(at(2027, 3, 3, 4, 5, 6), Qel::NotificationScheduler::FireTimeForDate(month13, now));
    F fraction = full;
    // Not a whole number, so it is treated like month 13: March of the fixed now is used and the
    // other fields are kept.
    fraction.month = 2.5;
    EXPECT_EQ(at(2027, 3, 3, 4, 5, 6), Qel::NotificationScheduler::FireTimeForDate(fraction, now));

    F decemberNoDay;
    decemberNoDay.hasMonth = true;
    decemberNoDay.month = 12; // this year, today's day number, midnight
    EXPECT_EQ(at(2026, 12, 15, 0, 0, 0),
              Qel::NotificationScheduler::FireTimeForDate(decemberNoDay, now));

    F nothing; // all defaults: today at 00:00:00 UTC
    EXPECT_EQ(at(2026, 3, 15, 0, 0, 0), Qel::NotificationScheduler::FireTimeForDate(nothing, now));

    F nan = full;
    // Each NaN falls back alone: the year to 2026 and the hour to 0, while month, day, minute and
    // second stay.
    nan.year = std::nan("");
    nan.hour = std::nan("");
    EXPECT_EQ(at(2026, 2, 3, 0, 5, 6), Qel::NotificationScheduler::FireTimeForDate(nan, now));
    // The time zone is process-wide, so it is put back, or removed if it was unset, for the tests
    // that follow.
    savedZone ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
    tzset();
}

// The directions are bits: up 1, down 2, left 4, right 8. Up and left give 5; unknown names in a
// list are dropped, and a result with no direction left becomes 15, all four. A number is taken as
// the mask itself, cut to a whole one: 6.9 gives 6.
TEST(ActivityPopup, ArrowDirections)
{
    lua_State* L = luaL_newstate();
    const struct
    {
        const char* value;
        int mask;
    } cases[] = {
        {"{'up', 'left'}", 5}, {"'sideways'", 15}, {"0", 15},      {"'down'", 2},
        {"{'up', 'x'}", 1},    {"{}", 15},         {"6.9", 6},     {"nil", 15},
        {"{'any'}", 15},       {"true", 15},       {"'right'", 8},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(0, luaL_dostring(L, (std::string("return ") + c.value).c_str()));
        EXPECT_EQ(c.mask, Korvel::LinuxActivityPluginUtils::ArrowDirections(L, -1)) << c.value;
        lua_pop(L, 1);
    }
    lua_close(L);
}

// Fractions are cut towards zero before the range is checked, so 2147483647.5 becomes INT32_MAX
// without counting as clamped, while 1e300 does count. NaN gives 0 and is not reported as clamped.
TEST(PluginSupport, WholeNumbersAreTruncatedAndClamped)
{
    const struct
    {
        double value;
        std::int64_t whole;
        bool clamped;
    } cases[] = {
        {1.99, 1, false},
        {-3.5, -3, false},
        {12.9, 12, false},
        {std::nan(""), 0, false},
        {1e300, INT32_MAX, true},
        {-std::numeric_limits<double>::infinity(), INT32_MIN, true},
        {2147483647.5, INT32_MAX, false},
    };
    for (const auto& c : cases)
    {
        bool clamped = false;
        EXPECT_EQ(c.whole, Qel::PluginSupport::Truncate(c.value, INT32_MIN, INT32_MAX, clamped))
            << c.value;
        EXPECT_EQ(c.clamped, clamped) << c.value;
    }
}

} // namespace
