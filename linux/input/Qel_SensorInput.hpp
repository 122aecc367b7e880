#pragma once

#include "input/Qel_AccelerometerFilter.hpp"
#include "system/Qel_KorvelSystemResourceManager.hpp"

#include <cstdint>

class KorvelView;

namespace Qel
{

// The view's side of the phone's sensors: it observes the shared sensor
// resources (location, heading, gyroscope polling, orientation), filters
// accelerometer samples, polls the gyroscope in the frame step and runs the
// layout pass that follows an orientation change. The samples themselves
// come from the host's stand-ins (the input player's sensor lines).
class SensorInput : public SensorObserver
{
public:
    explicit SensorInput(KorvelView& view);

    KorvelSystemResourceManager& GetResources() { return fResources; }

    // A pushed accelerometer sample in g at `time` seconds; delivered while
    // the device sends accelerometer events.
    void AddAccelerometerSample(double x, double y, double z, double time);
    // The next accelerometer sample counts as the first.
    void ResetAccelerometer() { fAccelerometer.Reset(); }
    // The rotation rate (radians per second) the gyroscope reports from now on.
    void SetGyroscopeRate(double x, double y, double z);
    // The frame step: reads the gyroscope when its interval has passed.
    void PollMotion();
    // The device now lies in `orientation` (a DeviceOrientation): the
    // content follows interface orientations and scripts hear of the change.
    void SetDeviceOrientation(int orientation);
    // Forgets the stand-ins' samples and the layout pass's last height.
    void Reset();

    // SensorObserver
    void StartPolling() override;
    void StopPolling() override;
    void DidUpdateLocation(double latitude, double longitude, double altitude, double accuracy,
                           double speed, double direction, double time) override;
    void DidFailWithError(int code, const char* message) override;
    void DidUpdateHeading(double geographic, double magnetic) override;

private:
    KorvelView& fView;
    KorvelSystemResourceManager fResources;
    AccelerometerFilter fAccelerometer;
    bool fGyroscopeEnabled = false;
    std::uint64_t fGyroscopePreviousPollMS = 0;
    double fGyroscopePreviousTimestamp = 0.0;
    bool fHasGyroscopeRate = false;
    double fGyroscopeRate[3] = {0.0, 0.0, 0.0};
    int fLastContentHeight = -1;
};

} // namespace Qel
