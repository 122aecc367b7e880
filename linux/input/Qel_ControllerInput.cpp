/*
 * Turns controller changes, reported under a numeric id, into engine events on the view. Connect
 * ties an id to an input device, and the button, axis and motion calls then look that device up by
 * id and ignore ids that are not connected. Disconnecting clears the id but does not remove the
 * device, so the same controller can come back to it. Listeners run inside DispatchEvent and may
 * change connections, so devices are looked up again rather than held across events.
 */
#include "input/Qel_ControllerInput.hpp"

#include "Qel_Event.hpp"
#include "Qel_InputDeviceType.hpp"
#include "Qel_PlatformInputAxis.hpp"
#include "Qel_Runtime.hpp"
#include "Qel_ServiceEvents.hpp"
#include "app/KorvelView.hpp"
#include "app/Qel_HostEventQueue.hpp"
#include "app/Qel_LinuxPlatform.hpp"
#include "input/Qel_LinuxInputDeviceManager.hpp"

#include <cstring>

namespace Qel
{

namespace
{

// Indexed by button number, so the order must match the button constants from kMenu to kDPadDown.
// The same names go out in key events.
const char* const kButtonNames[] = {
    "",
    "menu",
    "buttonA",
    "buttonB",
    "buttonX",
    "buttonY",
    "leftShoulderButton1",
    "leftShoulderButton2",
    "rightShoulderButton1",
    "rightShoulderButton2",
    "left",
    "up",
    "right",
    "down",
};

// Indexed by axis number from kLeftX to kRightTrigger. Connect also passes these names to
// InputAxisType, so they must be ones it knows.
const char* const kAxisNames[] = {"",       "leftX",       "leftY",       "rightX",
                                  "rightY", "leftTrigger", "rightTrigger"};

// A trigger counts as pressed above this and released below the other.
constexpr float kTriggerPress = 0.5f;
// The gap between the limits keeps a trigger resting near one value from flickering: after a press
// at 0.55, 0.45 still counts as held and 0.39 releases it.
constexpr float kTriggerRelease = 0.4f;

} // namespace

// Numbers outside the table give an empty string, never null.
const char* ControllerInput::ButtonName(int button)
{
    return button >= kMenu && button <= kDPadDown ? kButtonNames[button] : "";
}

// The inverse of ButtonName. The search starts at kMenu, so an empty name does not match the blank
// first entry; null and unknown names give -1.
int ControllerInput::ButtonForName(const char* name)
{
    for (int b = kMenu; name && b <= kDPadDown; ++b)
    {
        if (std::strcmp(kButtonNames[b], name) == 0)
        {
            return b;
        }
    }
    return -1;
}

int ControllerInput::AxisForName(const char* name)
{
    for (int a = kLeftX; name && a <= kRightTrigger; ++a)
    {
        if (std::strcmp(kAxisNames[a], name) == 0)
        {
            return a;
        }
    }
    return -1;
}

ControllerInput::ControllerInput(KorvelView& view) : fView(view) {}

// Null while the view has no platform, which makes Find fail and the calls built on it do nothing.
LinuxInputDeviceManager* ControllerInput::Manager() const
{
    LinuxPlatform* platform = fView.GetPlatform();
    return platform ? &platform->GetLinuxDevice().GetLinuxInputDeviceManager() : nullptr;
}

LinuxInputDevice* ControllerInput::Find(long id) const
{
    LinuxInputDeviceManager* manager = Manager();
    return manager ? manager->FindConnected(id) : nullptr;
}

bool ControllerInput::IsConnected(long id) const
{
    return Find(id) != nullptr;
}

// Does nothing if the id is already connected. With sendEvent false the device is set up the same
// way but listeners are not told.
void ControllerInput::Connect(long id, const std::string& guid, const std::string& name,
                              std::function<void()> vibrate, bool sendEvent)
{
    LinuxInputDeviceManager* manager = Manager();
    if (!manager || Find(id))
    {
        return;
    }
    // A controller seen before comes back as its old device, player number
    // and all.
    LinuxInputDevice* device = manager->FindReturning(guid, name);
    if (!device)
    {
        device = manager->AddController();
        if (!device)
        {
            return;
        }
        // Only a new device takes a player number. The guid and source name stored here are the
        // two keys FindReturning is called with on a later connection.
        device->SetPlayerIndex(manager->NextPlayerIndex());
        device->SetGuid(guid);
        device->SetSourceName(name);
    }
    device->SetControllerId(id);
    device->SetDisplayName(name.c_str());
    device->SetVibrate(std::move(vibrate));
    device->SetConnectionState(
        InputDeviceConnectionState::FromInteger(InputDeviceConnectionState::kConnected));
    // A returning device may have left with a trigger held. If the flag stayed set, the next press
    // would send no "down".
    device->fTriggerDown[0] = device->fTriggerDown[1] = false;
    // The time spent disconnected must not count as the interval between two motion samples.
    device->fMotion.Reset();
    // A returning device still has the axes of its last connection, which the loop below would
    // otherwise add a second time.
    device->RemoveAllAxes();
    for (int a = kLeftX; a <= kRightTrigger; ++a)
    {
        if (PlatformInputAxis* axis = device->AddAxis())
        {
            InputAxisType type;
            InputAxisType::FromInvariantName(kAxisNames[a], type);
            axis->SetType(type);
        }
    }
    if (sendEvent)
    {
        fView.DispatchEvent(InputDeviceStatusEvent(device, true, false));
    }
}

// The device is fully detached before the event goes out, so a listener already sees it as
// disconnected.
void ControllerInput::Disconnect(long id)
{
    LinuxInputDevice* device = Find(id);
    if (!device)
    {
        return;
    }
    device->SetConnectionState(
        InputDeviceConnectionState::FromInteger(InputDeviceConnectionState::kDisconnected));
    device->SetControllerId(-1);
    // Also releases whatever the callback had captured.
    device->SetVibrate(nullptr);
    fView.DispatchEvent(InputDeviceStatusEvent(device, true, false));
}

// Detaches the devices without sending status events, unlike Disconnect.
void ControllerInput::DisconnectAll()
{
    LinuxInputDeviceManager* manager = Manager();
    if (!manager)
    {
        return;
    }
    const ReadOnlyInputDeviceCollection devices = manager->GetDevices();
    for (int i = 0; i < devices.GetCount(); ++i)
    {
        auto* device = static_cast<LinuxInputDevice*>(devices.GetByIndex(i));
        device->SetConnectionState(
            InputDeviceConnectionState::FromInteger(InputDeviceConnectionState::kDisconnected));
        device->SetControllerId(-1);
        device->SetVibrate(nullptr);
    }
}

void ControllerInput::SendKey(LinuxInputDevice& device, int button, bool down)
{
    KeyEvent e(down ? KeyEvent::kDown : KeyEvent::kUp, ButtonName(button), button, false, false,
               false, false);
    e.SetDevice(&device);
    fView.DispatchEvent(e);
}

// Unknown ids and buttons are ignored. Buttons other than kMenu pass straight through as "down" or
// "up".
void ControllerInput::SetButton(long id, int button, bool down)
{
    LinuxInputDevice* device = Find(id);
    if (!device || button < kMenu || button > kDPadDown)
    {
        return;
    }
    if (button != kMenu)
    {
        SendKey(*device, button, down);
        return;
    }
    // The start button is a press only: "down" now, "up" on the next frame.
    if (!down)
    {
        return;
    }
    SendKey(*device, kMenu, true);
    // A listener that stopped the game (its error put up the runtime-error
    // alert) leaves no release waiting behind it.
    if (!fView.GetRuntime() || fView.GetRuntime()->IsSuspended())
    {
        return;
    }
    // The release keeps the packed id instead of the device pointer, because the device may be
    // gone by the next frame. It is then looked up by descriptor, so the "up" does not depend on
    // the controller id still being set.
    const std::uint64_t packed = device->GetDescriptor().GetPackedId();
    fView.GetEventQueue().PostAfterFrame(HostEventQueue::kMenuRelease,
                                         [this, packed](KorvelView& view)
                                         {
                                             LinuxPlatform* platform = view.GetPlatform();
                                             if (!platform)
                                             {
                                                 return;
                                             }
                                             auto* d = static_cast<LinuxInputDevice*>(
                                                 platform->GetLinuxDevice()
                                                     .GetLinuxInputDeviceManager()
                                                     .GetDevices()
                                                     .GetByDescriptorId(packed));
                                             if (d)
                                             {
                                                 SendKey(*d, kMenu, false);
                                             }
                                         });
}

// Sends the axis event first. The two triggers also act as buttons, so one call may send an axis
// event and then a key event.
void ControllerInput::SetAxis(long id, int axisNumber, float value)
{
    LinuxInputDevice* device = Find(id);
    if (!device || axisNumber < kLeftX || axisNumber > kRightTrigger)
    {
        return;
    }
    const PlatformInputAxis* axis = device->GetAxes().GetByAxisNumber(axisNumber);
    fView.DispatchEvent(AxisEvent(device, axis, value));
    if (axisNumber == kLeftTrigger || axisNumber == kRightTrigger)
    {
        // Re-find: a listener may have ended the game or the connection.
        device = Find(id);
        if (!device)
        {
            return;
        }
        const int side = axisNumber == kLeftTrigger ? 0 : 1;
        bool& pressed = device->fTriggerDown[side];
        const int button = side == 0 ? kLeftShoulder2 : kRightShoulder2;
        // Trigger values 0.3, 0.6, 0.45, 0.35 send "down" at 0.6 and "up" at 0.35, and no key
        // event for the other two.
        if (!pressed && value > kTriggerPress)
        {
            // The flag is a reference into the device, so it is updated before SendKey runs
            // listeners and not touched afterwards.
            pressed = true;
            SendKey(*device, button, true);
        }
        else if (pressed && value < kTriggerRelease)
        {
            pressed = false;
            SendKey(*device, button, false);
        }
    }
}

// Filters one acceleration sample, in g with its time in seconds, through the device's own filter.
void ControllerInput::AddMotion(long id, double x, double y, double z, double time)
{
    LinuxInputDevice* device = Find(id);
    LinuxPlatform* platform = fView.GetPlatform();
    if (!device || !platform)
    {
        return;
    }
    if (!platform->GetLinuxDevice().DoesNotify(MPlatformDevice::kAccelerometerEvent))
    {
        // While nobody listens the filter is kept reset, so the first sample after listening
        // resumes sends no event and its deltaTime does not span the pause.
        device->fMotion.Reset();
        return;
    }
    const AccelerometerFilter::Result r = device->fMotion.Add(x, y, z, time);
    // False for the first sample after a reset, which has no earlier time to measure deltaTime
    // from.
    if (r.send)
    {
        AccelerometerEvent e(r.gravity, r.instant, r.raw, r.isShake, r.deltaTime);
        e.SetDevice(device);
        fView.DispatchEvent(e);
    }
}

} // namespace Qel
