/*
 * Drives the frame timer with a clock the tests move by hand, and checks when it fires, how its
 * deadlines advance and how bad intervals are corrected. A timer gets its callback and clock when
 * built, then an interval, then Start; after that Poll fires at most one tick per call. One last
 * test uses the real monotonic clock and the blocking wait.
 */
#include "Qel_MCallback.hpp"
#include "app/Qel_LinuxTimer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

// Time in milliseconds, shared by the tests because the timer takes its clock as a plain function
// that can carry no state. It keeps its value between tests, so a test that depends on it sets it
// before Start.
double sNow = 0.0;
double FakeClock()
{
    return sNow;
}

struct Counter : Qel::MCallback
{
    int calls = 0;
    void operator()() override { ++calls; }
};

// Polls every `step` ms from now until `until` and answers the ticks fired.
int PollUntil(Qel::LinuxTimer& timer, Counter& counter, double until, double step)
{
    int before = counter.calls;
    // The step has to stay below the timer's interval, since a late poll gives one tick and not
    // several. A step of 0.25 is exact in binary, so the sum does not drift over thousands of
    // turns.
    for (; sNow <= until; sNow += step)
    {
        timer.Poll();
    }
    return counter.calls - before;
}

} // namespace

TEST(LinuxTimer, PacesExactlyAtTheConfiguredFrameRate)
{
    struct Case
    {
        double fps;
        int ticksPerTenSeconds;
    };
    // A whole-millisecond interval would give 62.5 ticks a second at 60 fps
    // and 33.3 at 30.
    const Case cases[] = {{60.0, 600}, {30.0, 300}, {24.0, 240}, {1000.0, 10000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fps);
        // A start away from zero shows that deadlines count from Start and not from the clock's
        // origin.
        sNow = 1000.0;
        Counter counter;
        Qel::LinuxTimer timer(counter, &FakeClock);
        timer.SetInterval(Qel::PlatformTimer::IntervalForFrameRate(c.fps));
        timer.Start();
        EXPECT_EQ(c.ticksPerTenSeconds, PollUntil(timer, counter, 11000.0 + 0.1, 0.25));
    }
}

TEST(LinuxTimer, DeadlinesComeFromTheStartNotFromRoundedSteps)
{
    sNow = 0.0;
    Counter counter;
    Qel::LinuxTimer timer(counter, &FakeClock);
    timer.SetInterval(1000.0 / 60.0);
    timer.Start();
    EXPECT_DOUBLE_EQ(1000.0 / 60.0, timer.NextDeadline());
    sNow = 1000.0 / 60.0 * 59.5;
    // Polled late each time, but the deadlines stay on the 60 Hz grid.
    for (int i = 0; i < 59; ++i)
    {
        // The first poll comes at 19.67 for the deadline 16.67, and the next deadline must be
        // 33.33 and not 36.33. After 59 such polls the 60th deadline is still 1000.
        sNow = (i + 1) * 1000.0 / 60.0 + 3.0;
        ASSERT_TRUE(timer.Poll());
    }
    EXPECT_NEAR(1000.0, timer.NextDeadline(), 1e-9);
}

TEST(LinuxTimer, IntervalsAreClampedToAtLeastOneMillisecond)
{
    // NaN is false in every ordered comparison, so a plain "less than one" test would let it
    // through.
    const double cases[] = {0.0, -5.0, 0.25, std::numeric_limits<double>::quiet_NaN()};
    for (double interval : cases)
    {
        SCOPED_TRACE(interval);
        Counter counter;
        Qel::LinuxTimer timer(counter, &FakeClock);
        timer.SetInterval(interval);
        EXPECT_EQ(1.0, timer.GetInterval());
    }
    // A rate of zero or below falls back to 30 frames a second, while 5000 would mean 0.2 ms and
    // is raised to 1.
    EXPECT_DOUBLE_EQ(1000.0 / 30.0, Qel::PlatformTimer::IntervalForFrameRate(0.0));
    EXPECT_DOUBLE_EQ(1000.0 / 30.0, Qel::PlatformTimer::IntervalForFrameRate(-60.0));
    EXPECT_EQ(1.0, Qel::PlatformTimer::IntervalForFrameRate(5000.0));
}

TEST(LinuxTimer, AHostThatFellBehindGetsOneTickNotABurst)
{
    sNow = 0.0;
    Counter counter;
    Qel::LinuxTimer timer(counter, &FakeClock);
    timer.SetInterval(10.0);
    timer.Start();
    sNow = 95.0; // nine ticks late
    EXPECT_TRUE(timer.Poll());
    EXPECT_FALSE(timer.Poll());
    EXPECT_EQ(1, counter.calls);
    // After falling this far behind, the deadline is counted anew from the poll, 95 + 10, and not
    // from the old grid, which would give 100.
    EXPECT_DOUBLE_EQ(105.0, timer.NextDeadline());
    EXPECT_DOUBLE_EQ(10.0, timer.MillisecondsUntilNextTick());
}

TEST(LinuxTimer, StoppedTimersNeverFire)
{
    sNow = 0.0;
    Counter counter;
    Qel::LinuxTimer timer(counter, &FakeClock);
    timer.SetInterval(10.0);
    EXPECT_FALSE(timer.IsRunning());
    sNow = 50.0;
    EXPECT_FALSE(timer.Poll());
    // The wait has to return at once on a stopped timer; with no deadline to reach it could block
    // forever.
    EXPECT_FALSE(timer.WaitForNextTick());
    EXPECT_EQ(-1.0, timer.MillisecondsUntilNextTick());
    timer.Start();
    EXPECT_TRUE(timer.IsRunning());
    // Started at 50 with an interval of 10, the timer is due at exactly 60, so a poll right on the
    // deadline counts.
    sNow = 60.0;
    EXPECT_TRUE(timer.Poll());
    timer.Stop();
    sNow = 200.0;
    EXPECT_FALSE(timer.Poll());
    EXPECT_EQ(1, counter.calls);
}

TEST(LinuxTimer, WaitingSleepsUntilTheDeadlineOnTheRealClock)
{
    Counter counter;
    // Without a clock argument the timer runs on real time, so this test really sleeps.
    Qel::LinuxTimer timer(counter);
    timer.SetInterval(2.0);
    timer.Start();
    double started = Qel::LinuxTimer::MonotonicMilliseconds();
    ASSERT_TRUE(timer.WaitForNextTick());
    EXPECT_EQ(1, counter.calls);
    // Never early (no assertion on how late: that is the machine's business).
    EXPECT_GE(Qel::LinuxTimer::MonotonicMilliseconds() - started, 2.0 - 1e-6);
}
