#pragma once

#include <cstdint>

namespace Qel
{

// A small heap counter shared by holders that keep a pointer to it. A counter
// follows one of two disciplines:
//  - plain holders add 1 each (Retain) and the last Release frees it;
//  - Lua-state holders add 256 each and read the low byte as the liveness
//    flag of the Lua state that issued it: 0 open, 0xFF closed. Because the
//    flag stays below 256, a value of 512 or more always means another holder
//    remains.
class RefCounter
{
public:
    static constexpr std::int32_t kWeakStep = 256;
    static constexpr std::int32_t kFlagMask = 0xFF;

    // A counter with value 0.
    static RefCounter* New();
    // A counter that already holds one Lua-state reference (256), stored in slot.
    static void NewRetained(RefCounter*& slot);

    // Lua-state discipline: slot takes counter (+256 when not null).
    static void RetainWeak(RefCounter*& slot, RefCounter* counter);
    // Lua-state discipline: drops slot's reference; the last one frees the
    // counter. The slot is cleared.
    static void ReleaseWeak(RefCounter*& slot);
    // slot releases what it held and takes other's counter.
    static void AssignWeak(RefCounter*& slot, RefCounter* const& other);
    // Not null and the liveness flag is clear.
    static bool IsValid(const RefCounter* counter)
    {
        return counter && (counter->fValue & kFlagMask) == 0;
    }

    // Marks the Lua state as closed.
    void Invalidate() { fValue |= kFlagMask; }

    // Plain discipline.
    void Retain() { ++fValue; }
    // Null gives false; otherwise drops one and frees the counter when it was
    // the last holder (returning true).
    static bool Release(RefCounter* counter);

    std::int32_t GetValue() const { return fValue; }
    std::int32_t GetHolderCount() const { return fValue >> 8; }

private:
    RefCounter() : fValue(0) {}
    ~RefCounter() = default;

    std::int32_t fValue;
};

} // namespace Qel
