#pragma once

#include <cstdint>

namespace Qel
{

struct HandleType;

// Objects handed to a plugin during one engine call, named by opaque 64-bit
// handles: the slot's address scrambled with the box's random key. A box lives
// on the stack of that call; its handles decode only while it is listed, only
// to their own slot and only for their own type. 0 is never a valid handle.
//
//   HandleBox box;
//   uint64_t h = box.Add(renderer, GetRendererHandleType());
//   plugin->Callback(h);          // plugin calls back with h...
//   auto* r = static_cast<Renderer*>(HandleBox::Lookup(h, GetRendererHandleType()));
class HandleBox
{
public:
    enum
    {
        kSlotCount = 8
    };

    HandleBox();
    ~HandleBox();
    HandleBox(const HandleBox&) = delete;
    HandleBox& operator=(const HandleBox&) = delete;

    // Boxes object under type; 0 when the box is full. A display object that is
    // a group (isGroup) is boxed as "GroupObject" when "DisplayObject" is given.
    uint64_t Add(void* object, HandleType* type, bool isGroup = false);
    // Takes an empty slot for a plugin to fill later; 0 when full.
    uint64_t ReserveSlot();
    // Fills a slot taken by ReserveSlot in this box, once; false for any other handle.
    bool FillSlot(uint64_t handle, void* object, HandleType* type, bool isGroup = false);

    // Unlists the box and forgets its slots: its handles die, and the next
    // handle draws a new key. The destructor does the same.
    void Empty();

    // The object behind handle in any listed box, or null for a stale, forged,
    // misaligned, untyped or mistyped handle.
    static void* Lookup(uint64_t handle, const HandleType* expected);
    // The innermost listed box, or null.
    static HandleBox* Current();

private:
    struct Slot
    {
        HandleType* type;
        void* object;
    };

    void List();
    // The slot a decoded address names in this box, or null.
    Slot* SlotAt(uint64_t address);
    static HandleType* StoredType(HandleType* type, bool isGroup);

    HandleBox* fNext;
    Slot fSlots[kSlotCount];
    uint64_t fKey;
    uint32_t fCount;
};

} // namespace Qel
