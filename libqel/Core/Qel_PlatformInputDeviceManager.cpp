/*
 * Creates, numbers and destroys input devices through two overridable hooks, CreateUsing and
 * Destroy, with one device list as the shared state.
 */
#include "Qel_PlatformInputDeviceManager.hpp"

#include "Qel_PlatformInputDevice.hpp"

namespace Qel
{

PlatformInputDeviceManager::~PlatformInputDeviceManager()
{
    // During this destructor the virtual call reaches this class's own Destroy, since any derived
    // part is already gone.
    DestroyAll();
}

void PlatformInputDeviceManager::DestroyAll()
{
    for (int i = fDevices.GetCount() - 1; i >= 0; --i)
    {
        Destroy(fDevices.GetByIndex(i));
    }
    fDevices.Clear();
}

PlatformInputDevice* PlatformInputDeviceManager::Add(const InputDeviceType& type)
{
    // With two devices of the type already listed, the number goes 1, 2, 3 and the new device gets
    // 3.
    int number = 1;
    for (int i = 0; i < fDevices.GetCount(); ++i)
    {
        number += fDevices.GetByIndex(i)->GetDescriptor().GetDeviceType() == type ? 1 : 0;
    }
    PlatformInputDevice* device = CreateUsing(InputDeviceDescriptor(type, number));
    fDevices.Add(device);
    return device;
}

PlatformInputDevice* PlatformInputDeviceManager::CreateUsing(const InputDeviceDescriptor& d)
{
    return new PlatformInputDevice(d);
}

void PlatformInputDeviceManager::Destroy(PlatformInputDevice* device)
{
    delete device;
}

} // namespace Qel
