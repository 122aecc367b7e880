#pragma once

namespace Qel
{

class MCallback;

// The frame timer: calls its callback (the runtime) once per frame while it
// runs. The interval is kept as a double so a rate such as 60 fps paces at
// exactly 60 ticks a second rather than at a rounded whole millisecond.
class PlatformTimer
{
public:
    explicit PlatformTimer(MCallback& callback);
    virtual ~PlatformTimer();

    virtual void Start() = 0;
    virtual void Stop() = 0;
    // Milliseconds between ticks; values below kMinimumInterval (and NaN)
    // become kMinimumInterval.
    virtual void SetInterval(double milliseconds) = 0;
    virtual bool IsRunning() const = 0;
    // A timer that can drop to a lower rate (to save power) goes back to the
    // configured interval; both do nothing by default.
    virtual void RestoreRate();
    virtual void ReduceRate();

    static constexpr double kMinimumInterval = 1.0;
    static double ClampInterval(double milliseconds);
    // The interval of a frame rate; a rate of 0 or less gives the default
    // rate's interval.
    static double IntervalForFrameRate(double fps);
    static constexpr double kDefaultFrameRate = 30.0;

protected:
    // Calls the callback once.
    void Fire();

    MCallback& fCallback;
};

} // namespace Qel
