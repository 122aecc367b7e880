#pragma once

#include <cstdint>
#include <vector>

namespace Qel
{

class InputDeviceDescriptor;
class PlatformInputDevice;

// An ordered list of input devices (not owned).
class InputDeviceCollection
{
public:
    // Appends; a null device or one already held is ignored.
    void Add(PlatformInputDevice* device);
    bool Contains(const PlatformInputDevice* device) const;
    int GetCount() const { return static_cast<int>(fDevices.size()); }
    // Null when out of range.
    PlatformInputDevice* GetByIndex(int index) const;
    PlatformInputDevice* GetByDescriptor(const InputDeviceDescriptor& descriptor) const;
    PlatformInputDevice* GetByDescriptorName(const char* name) const;
    PlatformInputDevice* GetByDescriptorId(std::uint64_t packedId) const;
    bool Remove(const PlatformInputDevice* device);
    void Clear() { fDevices.clear(); }
    // Appends the connected devices the target lacks, in order; true when
    // it appended any.
    bool CopyConnectedDevicesTo(InputDeviceCollection& target) const;

private:
    std::vector<PlatformInputDevice*> fDevices;
};

// A view of a collection that cannot change it; without a collection it is
// empty.
class ReadOnlyInputDeviceCollection
{
public:
    explicit ReadOnlyInputDeviceCollection(const InputDeviceCollection* collection = nullptr)
        : fCollection(collection)
    {
    }
    int GetCount() const { return fCollection ? fCollection->GetCount() : 0; }
    PlatformInputDevice* GetByIndex(int index) const
    {
        return fCollection ? fCollection->GetByIndex(index) : nullptr;
    }
    PlatformInputDevice* GetByDescriptorName(const char* name) const
    {
        return fCollection ? fCollection->GetByDescriptorName(name) : nullptr;
    }
    PlatformInputDevice* GetByDescriptorId(std::uint64_t packedId) const
    {
        return fCollection ? fCollection->GetByDescriptorId(packedId) : nullptr;
    }
    bool CopyConnectedDevicesTo(InputDeviceCollection& target) const
    {
        return fCollection && fCollection->CopyConnectedDevicesTo(target);
    }

private:
    const InputDeviceCollection* fCollection;
};

} // namespace Qel
