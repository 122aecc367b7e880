/*
 * Paces frames against a clock function that is passed in, the monotonic system clock by default.
 * Starting records a base time, and each deadline is derived from that base, the ticks since it
 * and the interval. Polling compares the clock with the deadline and fires the callback on the
 * calling thread; waiting sleeps first, then goes through the same poll.
 */
#include "app/Qel_LinuxTimer.hpp"

#include <cerrno>
#include <cmath>
#include <ctime>

namespace Qel
{

double LinuxTimer::MonotonicMilliseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1.0e6;
}

LinuxTimer::LinuxTimer(MCallback& callback, Clock clock)
    : PlatformTimer(callback), fClock(clock ? clock : &MonotonicMilliseconds),
      fInterval(IntervalForFrameRate(kDefaultFrameRate)), fBase(0.0), fTicks(0), fRunning(false)
{
}

void LinuxTimer::Start()
{
    // Starting a running timer changes nothing, so its phase is kept.
    if (!fRunning)
    {
        fRunning = true;
        fBase = fClock();
        fTicks = 0;
    }
}

void LinuxTimer::Stop()
{
    fRunning = false;
}

void LinuxTimer::SetInterval(double milliseconds)
{
    fInterval = ClampInterval(milliseconds);
    if (fRunning)
    {
        // Pace the new rate from now on.
        fBase = fClock();
        fTicks = 0;
    }
}

double LinuxTimer::NextDeadline() const
{
    return fBase + double(fTicks + 1) * fInterval;
}

double LinuxTimer::MillisecondsUntilNextTick() const
{
    if (!fRunning)
    {
        return -1.0;
    }
    double remaining = NextDeadline() - fClock();
    // Overdue gives 0, never a negative, because -1 means stopped.
    return remaining > 0.0 ? remaining : 0.0;
}

bool LinuxTimer::Poll()
{
    if (!fRunning)
    {
        return false;
    }
    double now = fClock();
    if (now < NextDeadline())
    {
        return false;
    }
    ++fTicks;
    // The count has moved on, so this tests the following deadline. With base 0 and interval 20, a
    // poll at 25 keeps 40 as next; a poll at 45 rebases, making it 65.
    if (now - NextDeadline() >= 0.0)
    {
        // Still due after this tick: the host fell behind by more than a
        // frame. Start pacing again from now instead of catching up.
        fBase = now;
        fTicks = 0;
    }
    // Fired last, so a callback that stops the timer or changes its interval is not overwritten
    // here.
    Fire();
    return true;
}

bool LinuxTimer::WaitForNextTick()
{
    if (!fRunning)
    {
        return false;
    }
    double wait = MillisecondsUntilNextTick();
    if (wait > 0.0)
    {
        double whole = std::floor(wait / 1000.0);
        timespec request;
        request.tv_sec = time_t(whole);
        request.tv_nsec = long((wait - whole * 1000.0) * 1.0e6);
        // nanosleep rejects a nanosecond field of a full second or more.
        if (request.tv_nsec > 999999999L)
        {
            request.tv_nsec = 999999999L;
        }
        if (nanosleep(&request, nullptr) != 0 && errno == EINTR)
        {
            // Returning early lets the host loop check for a stop signal.
            return false;
        }
    }
    // The sleep may end a hair early; never fire before the deadline.
    while (fRunning && !Poll())
    {
        double rest = MillisecondsUntilNextTick();
        if (rest < 0.0)
        {
            return false;
        }
        // The extra nanosecond keeps the sleep above zero when the rest truncates to 0.
        timespec tiny{0, long(rest * 1.0e6) + 1};
        if (nanosleep(&tiny, nullptr) != 0 && errno == EINTR)
        {
            return false;
        }
    }
    return true;
}

} // namespace Qel
