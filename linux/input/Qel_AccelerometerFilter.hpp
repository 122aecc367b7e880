#pragma once

namespace Qel
{

// Splits raw accelerometer samples (in g) into gravity (a low-pass filter)
// and the instant acceleration (raw minus gravity), tells shakes apart on
// the samples' own time stamps, and knows whether a sample is the first
// since the last reset (which sends no event).
class AccelerometerFilter
{
public:
    struct Result
    {
        double gravity[3];
        double instant[3];
        double raw[3];
        bool isShake;
        double deltaTime;
        bool send; // false for the first sample
    };

    // `time` in seconds.
    Result Add(double x, double y, double z, double time);
    // The next sample counts as the first.
    void Reset() { fLastTime = -1.0; }

private:
    double fGravity[3] = {0.0, 0.0, 0.0};
    double fLastTime = -1.0;
    double fLastShake = -1e300;
};

} // namespace Qel
