#include "Qel_HandleBox.hpp"

#include "Qel_HandleType.hpp"

#include <ctime>

namespace Qel
{

namespace
{

// Per thread: the render thread lists the boxes of its replay scopes.
thread_local HandleBox* sCurrentBox = nullptr;
// One generator per thread: the render thread makes handles too.
thread_local uint64_t sKeyState = 0;

uint64_t Ticks()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec;
}

// wyrand: one 64x64->128 multiply per key.
uint64_t NextKey()
{
    while (sKeyState == 0)
    {
        sKeyState = Ticks();
    }
    uint64_t key = 0;
    while (key == 0)
    {
        sKeyState += 0xa0761d6478bd642full;
        __uint128_t product = (__uint128_t)sKeyState * (sKeyState ^ 0xe7037ed1a0b428dbull);
        key = (uint64_t)(product >> 64) ^ (uint64_t)product;
    }
    return key;
}

} // namespace

HandleBox::HandleBox() : fNext(nullptr), fSlots(), fKey(0), fCount(0) {}

HandleBox::~HandleBox()
{
    Empty();
}

void HandleBox::Empty()
{
    if (fKey != 0)
    {
        // Boxes unlist in reverse order; unlink wherever it is all the same, so a
        // misordered destruction cannot leave a dangling box in the list.
        for (HandleBox** link = &sCurrentBox; *link; link = &(*link)->fNext)
        {
            if (*link == this)
            {
                *link = fNext;
                break;
            }
        }
    }
    fNext = nullptr;
    fKey = 0;
    fCount = 0;
}

void HandleBox::List()
{
    if (fKey == 0)
    {
        fKey = NextKey();
        fNext = sCurrentBox;
        sCurrentBox = this;
    }
}

HandleBox* HandleBox::Current()
{
    return sCurrentBox;
}

HandleType* HandleBox::StoredType(HandleType* type, bool isGroup)
{
    if (isGroup && type == GetDisplayObjectHandleType())
    {
        return GetGroupObjectHandleType();
    }
    return type;
}

uint64_t HandleBox::Add(void* object, HandleType* type, bool isGroup)
{
    List();
    if (fCount >= kSlotCount)
    {
        return 0;
    }
    Slot& slot = fSlots[fCount++];
    slot.object = object;
    slot.type = StoredType(type, isGroup);
    return (uint64_t)(uintptr_t)&slot.type ^ fKey;
}

uint64_t HandleBox::ReserveSlot()
{
    List();
    if (fCount >= kSlotCount)
    {
        return 0;
    }
    Slot& slot = fSlots[fCount++];
    slot.object = nullptr;
    slot.type = nullptr;
    return ((uint64_t)(uintptr_t)&slot.type | 1) ^ fKey;
}

HandleBox::Slot* HandleBox::SlotAt(uint64_t address)
{
    uint64_t first = (uint64_t)(uintptr_t)&fSlots[0];
    if (address < first || address >= first + sizeof(Slot) * fCount ||
        (address - first) % sizeof(Slot) != 0)
    {
        return nullptr;
    }
    return &fSlots[(address - first) / sizeof(Slot)];
}

bool HandleBox::FillSlot(uint64_t handle, void* object, HandleType* type, bool isGroup)
{
    if (fKey == 0 || handle == 0)
    {
        return false;
    }
    uint64_t decoded = handle ^ fKey;
    Slot* slot = (decoded & 1) ? SlotAt(decoded & ~(uint64_t)1) : nullptr;
    // Only a slot still waiting to be filled: a handle forged from a boxed
    // object's handle must not replace that object.
    if (!slot || slot->type || slot->object)
    {
        return false;
    }
    slot->object = object;
    slot->type = StoredType(type, isGroup);
    return true;
}

void* HandleBox::Lookup(uint64_t handle, const HandleType* expected)
{
    if (handle == 0)
    {
        return nullptr;
    }
    for (HandleBox* box = sCurrentBox; box; box = box->fNext)
    {
        uint64_t first = (uint64_t)(uintptr_t)&box->fSlots[0];
        uint64_t address = (handle ^ box->fKey) & ~(uint64_t)1;
        if (address < first || address >= first + sizeof(Slot) * box->fCount)
        {
            continue;
        }
        // The first box whose range holds the address decides.
        Slot* slot = box->SlotAt(address);
        if (!slot || !slot->type || !expected || !slot->type->Accepts(expected))
        {
            return nullptr;
        }
        return slot->object;
    }
    return nullptr;
}

} // namespace Qel
