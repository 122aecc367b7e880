/*
 * Keeps device pointers in insertion order and searches them linearly. Add, Contains and Remove go
 * by address, while the other searches ask each device for its descriptor, so a listed device must
 * remain alive. Connected devices can be merged into a second collection.
 */
#include "Qel_InputDeviceCollection.hpp"

#include "Qel_PlatformInputDevice.hpp"

#include <algorithm>
#include <cstring>

namespace Qel
{

void InputDeviceCollection::Add(PlatformInputDevice* device)
{
    if (device && !Contains(device))
    {
        fDevices.push_back(device);
    }
}

bool InputDeviceCollection::Contains(const PlatformInputDevice* device) const
{
    return std::find(fDevices.begin(), fDevices.end(), device) != fDevices.end();
}

PlatformInputDevice* InputDeviceCollection::GetByIndex(int index) const
{
    return index >= 0 && index < GetCount() ? fDevices[static_cast<size_t>(index)] : nullptr;
}

PlatformInputDevice* InputDeviceCollection::GetByDescriptor(const InputDeviceDescriptor& d) const
{
    for (PlatformInputDevice* device : fDevices)
    {
        if (device->GetDescriptor() == d)
        {
            return device;
        }
    }
    return nullptr;
}

PlatformInputDevice* InputDeviceCollection::GetByDescriptorName(const char* name) const
{
    for (PlatformInputDevice* device : fDevices)
    {
        if (name && std::strcmp(device->GetDescriptor().GetInvariantName(), name) == 0)
        {
            return device;
        }
    }
    return nullptr;
}

// The id holds the type in its low 32 bits and the device number in its high 32, so gamepad 2 is
// 0x200000008.
PlatformInputDevice* InputDeviceCollection::GetByDescriptorId(std::uint64_t packedId) const
{
    for (PlatformInputDevice* device : fDevices)
    {
        if (device->GetDescriptor().GetPackedId() == packedId)
        {
            return device;
        }
    }
    return nullptr;
}

bool InputDeviceCollection::Remove(const PlatformInputDevice* device)
{
    const auto end = std::remove(fDevices.begin(), fDevices.end(), device);
    const bool removed = end != fDevices.end();
    fDevices.erase(end, fDevices.end());
    return removed;
}

bool InputDeviceCollection::CopyConnectedDevicesTo(InputDeviceCollection& target) const
{
    bool added = false;
    for (PlatformInputDevice* device : fDevices)
    {
        // Add would skip a duplicate by itself, but the check here keeps the return value true to
        // what was appended. It also means that copying a collection into itself appends nothing
        // while the loop runs.
        if (device->GetConnectionState().IsConnected() && !target.Contains(device))
        {
            target.Add(device);
            added = true;
        }
    }
    return added;
}

} // namespace Qel
