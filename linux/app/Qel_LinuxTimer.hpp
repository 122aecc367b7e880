#pragma once

#include "Qel_PlatformTimer.hpp"

#include <cstdint>

namespace Qel
{

// The frame timer of the Linux host. Nothing fires it by itself: the host
// loop either polls it (Poll) or sleeps until its next deadline
// (WaitForNextTick). Deadlines are computed from a base time and a tick count,
// never by adding rounded intervals, so the rate does not drift.
class LinuxTimer : public PlatformTimer
{
public:
    // Milliseconds on a monotonic clock.
    using Clock = double (*)();
    static double MonotonicMilliseconds();

    explicit LinuxTimer(MCallback& callback, Clock clock = &MonotonicMilliseconds);

    void Start() override;
    void Stop() override;
    void SetInterval(double milliseconds) override;
    bool IsRunning() const override { return fRunning; }

    double GetInterval() const { return fInterval; }
    // The time (on the timer's clock) of the next tick; only meaningful while
    // running.
    double NextDeadline() const;
    // Milliseconds until the next tick (0 when it is due), or -1 when stopped.
    double MillisecondsUntilNextTick() const;

    // Fires the callback once when a tick is due; answers whether it fired.
    // When the host fell more than one interval behind, the missed ticks are
    // dropped rather than fired in a burst.
    bool Poll();
    // Sleeps until the next deadline, then polls. Answers false without
    // firing when the timer is stopped or a signal cut the sleep short.
    bool WaitForNextTick();

private:
    Clock fClock;
    double fInterval;
    double fBase;
    std::uint64_t fTicks;
    bool fRunning;
};

} // namespace Qel
