#pragma once

#include <vector>

namespace Qel
{

class InputAxisDescriptor;
class PlatformInputAxis;

// An ordered list of axes (not owned).
class InputAxisCollection
{
public:
    // Appends; a null axis or one already held is ignored.
    void Add(PlatformInputAxis* axis);
    bool Contains(const PlatformInputAxis* axis) const;
    int GetCount() const { return static_cast<int>(fAxes.size()); }
    // Null when out of range.
    PlatformInputAxis* GetByIndex(int index) const;
    PlatformInputAxis* GetByDescriptor(const InputAxisDescriptor& descriptor) const;
    PlatformInputAxis* GetByAxisNumber(int number) const;
    PlatformInputAxis* GetByDescriptorName(const char* name) const;
    bool Remove(const PlatformInputAxis* axis);
    void Clear() { fAxes.clear(); }

private:
    std::vector<PlatformInputAxis*> fAxes;
};

// A view of a collection that cannot change it; without a collection it is
// empty.
class ReadOnlyInputAxisCollection
{
public:
    explicit ReadOnlyInputAxisCollection(const InputAxisCollection* collection = nullptr)
        : fCollection(collection)
    {
    }
    int GetCount() const { return fCollection ? fCollection->GetCount() : 0; }
    PlatformInputAxis* GetByIndex(int index) const
    {
        return fCollection ? fCollection->GetByIndex(index) : nullptr;
    }
    PlatformInputAxis* GetByAxisNumber(int number) const
    {
        return fCollection ? fCollection->GetByAxisNumber(number) : nullptr;
    }
    PlatformInputAxis* GetByDescriptorName(const char* name) const
    {
        return fCollection ? fCollection->GetByDescriptorName(name) : nullptr;
    }

private:
    const InputAxisCollection* fCollection;
};

} // namespace Qel
