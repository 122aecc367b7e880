#include "Qel_RefCounter.hpp"

namespace Qel
{

RefCounter* RefCounter::New()
{
    return new RefCounter();
}

void RefCounter::NewRetained(RefCounter*& slot)
{
    slot = New();
    slot->fValue = kWeakStep;
}

void RefCounter::RetainWeak(RefCounter*& slot, RefCounter* counter)
{
    slot = counter;
    if (counter)
    {
        counter->fValue += kWeakStep;
    }
}

void RefCounter::ReleaseWeak(RefCounter*& slot)
{
    RefCounter* counter = slot;
    slot = nullptr;
    if (!counter)
    {
        return;
    }
    if (counter->fValue >= 2 * kWeakStep)
    {
        counter->fValue -= kWeakStep;
    }
    else
    {
        delete counter;
    }
}

void RefCounter::AssignWeak(RefCounter*& slot, RefCounter* const& other)
{
    if (&slot == &other)
    {
        return;
    }
    RefCounter* incoming = other;
    if (incoming == slot)
    {
        return;
    }
    // Take the new reference first: releasing the old one may free a counter
    // that other's slot still names when both hold the same one.
    if (incoming)
    {
        incoming->fValue += kWeakStep;
    }
    ReleaseWeak(slot);
    slot = incoming;
}

bool RefCounter::Release(RefCounter* counter)
{
    if (!counter)
    {
        return false;
    }
    if (counter->fValue-- == 1)
    {
        delete counter;
        return true;
    }
    return false;
}

} // namespace Qel
