/*
 * Keeps axis pointers in the order they were added and finds them by linear search. Membership and
 * removal compare addresses, while the descriptor lookups read through the stored pointers, so an
 * axis must stay alive for as long as it is listed.
 */
#include "Qel_InputAxisCollection.hpp"

#include "Qel_PlatformInputAxis.hpp"

#include <algorithm>
#include <cstring>

namespace Qel
{

void InputAxisCollection::Add(PlatformInputAxis* axis)
{
    if (axis && !Contains(axis))
    {
        fAxes.push_back(axis);
    }
}

bool InputAxisCollection::Contains(const PlatformInputAxis* axis) const
{
    return std::find(fAxes.begin(), fAxes.end(), axis) != fAxes.end();
}

PlatformInputAxis* InputAxisCollection::GetByIndex(int index) const
{
    return index >= 0 && index < GetCount() ? fAxes[static_cast<size_t>(index)] : nullptr;
}

PlatformInputAxis* InputAxisCollection::GetByDescriptor(const InputAxisDescriptor& d) const
{
    for (PlatformInputAxis* axis : fAxes)
    {
        if (axis->GetDescriptor() == d)
        {
            return axis;
        }
    }
    return nullptr;
}

// Axis numbers count within one device, so axes of several devices can share a number; the one
// added first wins.
PlatformInputAxis* InputAxisCollection::GetByAxisNumber(int number) const
{
    for (PlatformInputAxis* axis : fAxes)
    {
        if (axis->GetDescriptor().GetAxisNumber() == number)
        {
            return axis;
        }
    }
    return nullptr;
}

PlatformInputAxis* InputAxisCollection::GetByDescriptorName(const char* name) const
{
    for (PlatformInputAxis* axis : fAxes)
    {
        if (name && std::strcmp(axis->GetDescriptor().GetInvariantName(), name) == 0)
        {
            return axis;
        }
    }
    return nullptr;
}

bool InputAxisCollection::Remove(const PlatformInputAxis* axis)
{
    // Closes the gap while keeping the order of the rest. The result is read before erase, which
    // invalidates the iterator.
    const auto end = std::remove(fAxes.begin(), fAxes.end(), axis);
    const bool removed = end != fAxes.end();
    fAxes.erase(end, fAxes.end());
    return removed;
}

} // namespace Qel
