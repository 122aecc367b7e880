/*
 * Turns sensor readings into events dispatched through the view. Accelerometer samples are pushed
 * in and filtered at once, whereas a gyroscope rate is only stored and later read by the frame
 * step, at the frequency the device asks for. Location and heading updates pass straight through.
 * An orientation change updates the device first, then the runtime, then tells scripts, and last
 * compares content heights to decide on a resize event. Since listeners run during a dispatch, the
 * runtime is looked up again afterwards.
 */
#include "input/Qel_SensorInput.hpp"

#include "Display/Qel_Display.hpp"
#include "Qel_Clock.hpp"
#include "Qel_DeviceOrientation.hpp"
#include "Qel_Event.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_ServiceEvents.hpp"
#include "app/KorvelView.hpp"
#include "app/Qel_LinuxPlatform.hpp"

namespace Qel
{

namespace
{

// Whole milliseconds; the division drops the remainder.
std::uint64_t SensorNowMS()
{
    return Clock::TicksToMicroseconds(Clock::Now()) / 1000u;
}

} // namespace

SensorInput::SensorInput(KorvelView& view) : fView(view) {}

// Leaves polling switched on if it was: the gyroscope then stays silent until a new rate is set.
void SensorInput::Reset()
{
    fAccelerometer.Reset();
    fHasGyroscopeRate = false;
    fGyroscopePreviousTimestamp = 0.0;
    fLastContentHeight = -1;
}

void SensorInput::AddAccelerometerSample(double x, double y, double z, double time)
{
    // Checked before filtering, so samples that arrive while nobody listens do not enter the
    // filter's state.
    LinuxPlatform* platform = fView.GetPlatform();
    if (!platform || !platform->GetLinuxDevice().DoesNotify(MPlatformDevice::kAccelerometerEvent))
    {
        return; // nobody is the accelerometer's delegate
    }
    const AccelerometerFilter::Result r = fAccelerometer.Add(x, y, z, time);
    // The filter may hold a sample back; it has still been taken into account.
    if (r.send)
    {
        fView.DispatchEvent(
            AccelerometerEvent(r.gravity, r.instant, r.raw, r.isShake, r.deltaTime));
    }
}

void SensorInput::SetGyroscopeRate(double x, double y, double z)
{
    fHasGyroscopeRate = true;
    fGyroscopeRate[0] = x;
    fGyroscopeRate[1] = y;
    fGyroscopeRate[2] = z;
}

void SensorInput::StartPolling()
{
    // A repeated start must not restart the interval or lose the previous timestamp.
    if (fGyroscopeEnabled)
    {
        return;
    }
    fGyroscopeEnabled = true;
    fGyroscopePreviousPollMS = SensorNowMS();
    // Zero means no earlier sample, so the time spent stopped does not show up as a huge delta in
    // the first event.
    fGyroscopePreviousTimestamp = 0.0;
}

void SensorInput::StopPolling()
{
    fGyroscopeEnabled = false;
}

void SensorInput::PollMotion()
{
    LinuxPlatform* platform = fView.GetPlatform();
    if (!fGyroscopeEnabled || !platform)
    {
        return;
    }
    const std::uint64_t now = SensorNowMS();
    const unsigned int hz = platform->GetLinuxDevice().GetGyroscopeFrequency();
    // 60 Hz gives 16 ms, the fraction being cut off. A frequency of 0 gives no wait, so each frame
    // step polls.
    const std::uint64_t interval = hz > 0 ? static_cast<std::uint64_t>(1000.0 / hz) : 0u;
    if (now - fGyroscopePreviousPollMS < interval)
    {
        return;
    }
    // Counted from this poll rather than from when it was due, so late frames are not made up for.
    fGyroscopePreviousPollMS = now;
    // The stand-in samples all the time: its latest sample is stamped now.
    const double timestamp = fHasGyroscopeRate ? static_cast<double>(now) / 1000.0 : 0.0;
    // Two stamped polls are needed for a delta: the first after a start only records its time.
    // Polls at 5000 and 5016 ms send 0.016 seconds.
    if (fGyroscopePreviousTimestamp != 0.0 && timestamp != 0.0)
    {
        fView.DispatchEvent(GyroscopeEvent(fGyroscopeRate[0], fGyroscopeRate[1], fGyroscopeRate[2],
                                           timestamp - fGyroscopePreviousTimestamp));
    }
    fGyroscopePreviousTimestamp = timestamp;
}

void SensorInput::SetDeviceOrientation(int orientation)
{
    LinuxPlatform* platform = fView.GetPlatform();
    Runtime* runtime = fView.GetRuntime();
    if (!platform)
    {
        return;
    }
    LinuxDevice& device = platform->GetLinuxDevice();
    // Recorded even when there is no runtime or the orientation is unknown.
    device.SetOrientation(orientation);
    if (!runtime || orientation == DeviceOrientation::kUnknown)
    {
        return;
    }
    // The interface turns with the device (unless the content is fixed);
    // lying flat leaves it as it was.
    if (orientation >= DeviceOrientation::kUpright &&
        orientation <= DeviceOrientation::kSidewaysLeft)
    {
        runtime->UpdateOrientation(orientation);
    }
    // The layout pass: scripts listening for orientation hear of a change.
    const int previous = device.GetLastKnownOrientation();
    // While the last known orientation is unknown there is nothing to compare with, so no event is
    // sent and the value is left alone here.
    if (previous != DeviceOrientation::kUnknown)
    {
        // Stored before the dispatch, so a listener asking the device already sees the new
        // orientation.
        device.SetLastKnownOrientation(orientation);
        if (orientation != previous)
        {
            fView.DispatchEvent(OrientationEvent(orientation, previous));
        }
    }
    // A listener may have ended the runtime during the event above.
    if (!fView.GetRuntime())
    {
        return;
    }
    const int height = runtime->GetDisplay().ContentHeight();
    // The first pass finds -1 and only records the height. After that a change, say from 480 to
    // 320, sends one resize event.
    if (fLastContentHeight >= 0 && height != fLastContentHeight)
    {
        fView.DispatchEvent(ResizeEvent());
    }
    fLastContentHeight = height;
}

void SensorInput::DidUpdateLocation(double latitude, double longitude, double altitude,
                                    double accuracy, double speed, double direction, double time)
{
    // Sent without asking whether the device notifies, unlike accelerometer samples.
    fView.DispatchEvent(
        LocationEvent(latitude, longitude, altitude, accuracy, speed, direction, time));
}

void SensorInput::DidFailWithError(int code, const char* message)
{
    if (code == 0)
    {
        return; // the location is unknown for now; updates go on
    }
    if (code == 1)
    {
        // Denied: no more location or heading until the game asks again.
        if (LinuxPlatform* platform = fView.GetPlatform())
        {
            // Ended before the error event goes out; doing it afterwards would undo a listener's
            // new request.
            platform->GetLinuxDevice().EndNotifications(MPlatformDevice::kLocationEvent);
            platform->GetLinuxDevice().EndNotifications(MPlatformDevice::kHeadingEvent);
        }
    }
    // Reached for code 1 and other nonzero codes alike, so scripts hear of the denial too.
    fView.DispatchEvent(LocationEvent(message, code));
}

void SensorInput::DidUpdateHeading(double geographic, double magnetic)
{
    fView.DispatchEvent(HeadingEvent(geographic, magnetic));
}

} // namespace Qel
