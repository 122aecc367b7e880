#pragma once

#include "Qel_PlatformInputDevice.hpp"
#include "Qel_PlatformInputDeviceManager.hpp"
#include "input/Qel_AccelerometerFilter.hpp"

#include <functional>
#include <string>

namespace Qel
{

// A game controller as an input device. Its driver is "MFi" and its profile
// "extendedGamepad", whatever library reports it; a disconnected controller
// keeps its device, so coming back it is the same "gamepad N" with the same
// player number.
class LinuxInputDevice : public PlatformInputDevice
{
public:
    enum DriverKind
    {
        kNoDriver = 0,
        kHIDDriver = 1,
        kMFiDriver = 2,
    };

    LinuxInputDevice(const InputDeviceDescriptor& descriptor, int driverKind);

    const char* GetProductName() const override { return fDisplayName.c_str(); }
    const char* GetDisplayName() const override { return fDisplayName.c_str(); }
    const char* GetPermanentStringId() const override { return nullptr; }
    const char* GetDriverName() const override;
    int GetPlayerNumber() const override;
    InputDeviceConnectionState GetConnectionState() const override { return fState; }
    bool CanVibrate() const override { return static_cast<bool>(fVibrate); }
    void Vibrate() override;

    // Host side.
    int GetDriverKind() const { return fDriverKind; }
    void SetConnectionState(InputDeviceConnectionState state) { fState = state; }
    int GetPlayerIndex() const { return fPlayerIndex; }
    void SetPlayerIndex(int index) { fPlayerIndex = index; }
    void SetDisplayName(const char* name)
    {
        fDisplayName = name && *name ? name : "MFi Controller";
    }
    const std::string& GetGuid() const { return fGuid; }
    void SetGuid(const std::string& guid) { fGuid = guid; }
    const std::string& GetSourceName() const { return fSourceName; }
    void SetSourceName(const std::string& name) { fSourceName = name; }
    // The connected controller's number at its source (-1: none).
    long GetControllerId() const { return fControllerId; }
    void SetControllerId(long id) { fControllerId = id; }
    // What `vibrate` does; none means the controller cannot.
    void SetVibrate(std::function<void()> vibrate) { fVibrate = std::move(vibrate); }
    bool fTriggerDown[2] = {false, false};
    AccelerometerFilter fMotion;

protected:
    int OnAccessingField(lua_State* L, const char* key) override;

private:
    int fDriverKind;
    InputDeviceConnectionState fState;
    int fPlayerIndex;
    std::string fDisplayName;
    std::string fGuid;
    std::string fSourceName;
    long fControllerId;
    std::function<void()> fVibrate;
};

// The devices of this host: game controllers, one device each for as long as
// the manager lives.
class LinuxInputDeviceManager : public PlatformInputDeviceManager
{
public:
    ~LinuxInputDeviceManager() override;

    // A new controller device ("gamepad N").
    LinuxInputDevice* AddController();
    // The device of a connected controller, by its number at the source.
    LinuxInputDevice* FindConnected(long controllerId) const;
    // A disconnected controller device with this GUID and name, to reuse.
    LinuxInputDevice* FindReturning(const std::string& guid, const std::string& name) const;
    // 0 to 3 for the first four controllers ever seen, then -1.
    int NextPlayerIndex();

protected:
    PlatformInputDevice* CreateUsing(const InputDeviceDescriptor& descriptor) override;

private:
    int fPendingDriver = LinuxInputDevice::kNoDriver;
    int fPlayerIndexCounter = -1;
};

} // namespace Qel
