#pragma once

#include "Qel_InputDeviceCollection.hpp"
#include "Qel_InputDeviceDescriptor.hpp"

namespace Qel
{

class PlatformInputDevice;

// Owns one device per piece of input hardware ever seen; devices stay, marked
// disconnected, until the manager goes. New devices are numbered within
// their type.
class PlatformInputDeviceManager
{
public:
    PlatformInputDeviceManager() = default;
    virtual ~PlatformInputDeviceManager();

    PlatformInputDeviceManager(const PlatformInputDeviceManager&) = delete;
    PlatformInputDeviceManager& operator=(const PlatformInputDeviceManager&) = delete;

    // A new device of the type, numbered after the others of that type; null
    // when the factory makes none.
    PlatformInputDevice* Add(const InputDeviceType& type);
    ReadOnlyInputDeviceCollection GetDevices() const
    {
        return ReadOnlyInputDeviceCollection(&fDevices);
    }

protected:
    virtual PlatformInputDevice* CreateUsing(const InputDeviceDescriptor& descriptor);
    virtual void Destroy(PlatformInputDevice* device);
    // Derived managers call this from their destructor, while their own
    // Destroy still applies.
    void DestroyAll();

private:
    InputDeviceCollection fDevices;
};

} // namespace Qel
