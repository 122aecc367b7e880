/*
 * Keeps one device object per game controller and finds it again by source number while connected,
 * or by GUID and name after it has gone. A new device is made in two steps: the manager notes the
 * driver kind, then the creation hook uses it up while building the object. Connection state, ids
 * and player index are set from outside through the device's setters, and the searches rely on
 * them being current.
 */
#include "input/Qel_LinuxInputDeviceManager.hpp"

#include <lua.hpp>

#include <cstring>

namespace Qel
{

// Starts out connected but with no source number and no player index; the caller fills these in
// afterwards.
LinuxInputDevice::LinuxInputDevice(const InputDeviceDescriptor& descriptor, int driverKind)
    : PlatformInputDevice(descriptor), fDriverKind(driverKind),
      fState(InputDeviceConnectionState::FromInteger(InputDeviceConnectionState::kConnected)),
      fPlayerIndex(-1), fDisplayName("MFi Controller"), fControllerId(-1)
{
}

const char* LinuxInputDevice::GetDriverName() const
{
    switch (fDriverKind)
    {
    case kHIDDriver:
        return "HID";
    case kMFiDriver:
        return "MFi";
    default:
        return nullptr;
    }
}

int LinuxInputDevice::GetPlayerNumber() const
{
    // Players count from 1, so index 0 is player 1; an index of -1 gives 0, meaning no number.
    return fDriverKind == kMFiDriver && fPlayerIndex >= 0 ? fPlayerIndex + 1 : 0;
}

void LinuxInputDevice::Vibrate()
{
    // Calling an empty std::function would throw.
    if (fVibrate)
    {
        fVibrate();
    }
}

int LinuxInputDevice::OnAccessingField(lua_State* L, const char* key)
{
    if (std::strcmp(key, "MFiProfile") == 0)
    {
        lua_pushstring(L, "extendedGamepad");
        // The number of values left on the Lua stack.
        return 1;
    }
    return PlatformInputDevice::OnAccessingField(L, key);
}

LinuxInputDeviceManager::~LinuxInputDeviceManager()
{
    // Done here because this class's overrides and members are gone once the base destructor runs.
    DestroyAll();
}

LinuxInputDevice* LinuxInputDeviceManager::AddController()
{
    // CreateUsing has no parameter for the driver kind, so it travels in this member.
    fPendingDriver = LinuxInputDevice::kMFiDriver;
    PlatformInputDevice* device = Add(InputDeviceType::Gamepad());
    // Clears the kind even if CreateUsing was not reached, so it cannot leak into a later
    // creation.
    fPendingDriver = LinuxInputDevice::kNoDriver;
    return static_cast<LinuxInputDevice*>(device);
}

PlatformInputDevice* LinuxInputDeviceManager::CreateUsing(const InputDeviceDescriptor& descriptor)
{
    // Without a pending kind the request did not come from AddController, and no device is made.
    if (fPendingDriver == LinuxInputDevice::kNoDriver)
    {
        return nullptr;
    }
    const int driver = fPendingDriver;
    fPendingDriver = LinuxInputDevice::kNoDriver;
    return new LinuxInputDevice(descriptor, driver);
}

LinuxInputDevice* LinuxInputDeviceManager::FindConnected(long controllerId) const
{
    const ReadOnlyInputDeviceCollection devices = GetDevices();
    for (int i = 0; i < devices.GetCount(); ++i)
    {
        // The cast holds because CreateUsing makes only LinuxInputDevice objects.
        auto* device = static_cast<LinuxInputDevice*>(devices.GetByIndex(i));
        // The number is stored apart from the connection state, so a match alone does not prove
        // the controller is still there.
        if (device->GetControllerId() == controllerId && device->GetConnectionState().IsConnected())
        {
            return device;
        }
    }
    return nullptr;
}

LinuxInputDevice* LinuxInputDeviceManager::FindReturning(const std::string& guid,
                                                         const std::string& name) const
{
    const ReadOnlyInputDeviceCollection devices = GetDevices();
    for (int i = 0; i < devices.GetCount(); ++i)
    {
        auto* device = static_cast<LinuxInputDevice*>(devices.GetByIndex(i));
        // Two identical controllers can share GUID and name; the first disconnected one in
        // collection order is taken.
        if (device->GetDriverKind() == LinuxInputDevice::kMFiDriver &&
            !device->GetConnectionState().IsConnected() && device->GetGuid() == guid &&
            device->GetSourceName() == name)
        {
            return device;
        }
    }
    return nullptr;
}

int LinuxInputDeviceManager::NextPlayerIndex()
{
    // The counter starts at -1 and never goes back: calls give 0, 1, 2, 3, then -1 for good.
    if (fPlayerIndexCounter <= 2)
    {
        return ++fPlayerIndexCounter;
    }
    return -1;
}

} // namespace Qel
