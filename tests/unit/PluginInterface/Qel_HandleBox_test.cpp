/*
 * Checks that a HandleBox turns object pointers into 64-bit handles which decode only under the
 * right type and only during the life of their box. Boxes nest: the newest one is current, and
 * destroying it makes the enclosing one current again, while handles of both decode as long as
 * both exist. Lookup is static and takes just a handle and a type, so the tests probe it with
 * altered, stale and reserved handles and expect null for each.
 */
#include "Qel_HandleBox.hpp"
#include "Qel_HandleType.hpp"

#include <gtest/gtest.h>

#include <memory>

using Qel::HandleBox;

namespace
{

// Makes a box at a fixed address, so a later box can reuse the same storage.
struct BoxStorage
{
    // The buffer needs the alignment of HandleBox as well as its size, or constructing a box in it
    // would be undefined behaviour.
    alignas(HandleBox) unsigned char bytes[sizeof(HandleBox)];
    // Placement new allocates nothing, so the caller ends the box with an explicit destructor call
    // and must not delete it.
    HandleBox* Make() { return new (bytes) HandleBox(); }
};

} // namespace

TEST(HandleBox, HandlesDecodeOnlyForTheirTypeWhileTheirBoxIsListed)
{
    int renderer = 0, shader = 0, inner = 0;
    // Declared outside the block so that the handle can still be tried after its box is gone.
    uint64_t outerHandle = 0, shaderHandle = 0;
    {
        HandleBox outer;
        outerHandle = outer.Add(&renderer, Qel::GetRendererHandleType());
        shaderHandle = outer.Add(&shader, Qel::GetShaderHandleType());
        ASSERT_NE(0u, outerHandle);
        EXPECT_EQ(&outer, HandleBox::Current());
        {
            HandleBox nested;
            uint64_t innerHandle = nested.Add(&inner, Qel::GetRendererHandleType());
            EXPECT_EQ(&inner, HandleBox::Lookup(innerHandle, Qel::GetRendererHandleType()));
            // An outer handle decodes although the nested box is the current one, so the lookup is
            // not limited to the current box.
            EXPECT_EQ(&renderer, HandleBox::Lookup(outerHandle, Qel::GetRendererHandleType()));
        }
        EXPECT_EQ(&outer, HandleBox::Current());

        // The two altered handles differ from a good one by a single flipped bit and keep the
        // right type, so the slot part of the handle must be what refuses them.
        struct Case
        {
            const char* what;
            uint64_t handle;
            const Qel::HandleType* type;
        } refused[] = {
            {"wrong type", outerHandle, Qel::GetShaderHandleType()},
            {"no type", outerHandle, nullptr},
            {"misaligned", outerHandle ^ 8, Qel::GetRendererHandleType()},
            {"past the used slots", outerHandle ^ 32, Qel::GetRendererHandleType()},
            {"zero", 0, Qel::GetRendererHandleType()},
            {"forged", (uint64_t)(uintptr_t)&renderer, Qel::GetRendererHandleType()},
        };
        for (const Case& c : refused)
        {
            EXPECT_EQ(nullptr, HandleBox::Lookup(c.handle, c.type)) << c.what;
        }
        EXPECT_EQ(&shader, HandleBox::Lookup(shaderHandle, Qel::GetShaderHandleType()));
    }
    EXPECT_EQ(nullptr, HandleBox::Current());
    EXPECT_EQ(nullptr, HandleBox::Lookup(outerHandle, Qel::GetRendererHandleType()));
}

TEST(HandleBox, AStaleHandleFailsInANewBoxAtTheSameAddress)
{
    BoxStorage storage;
    int object = 0;
    HandleBox* first = storage.Make();
    uint64_t handle = first->Add(&object, Qel::GetShaderHandleType());
    first->~HandleBox();
    HandleBox* second = storage.Make();
    second->Add(&object, Qel::GetShaderHandleType());
    // Address, slot order, object and type are the same in both boxes, so the handle must also
    // carry something that tells one box from the next.
    EXPECT_EQ(nullptr, HandleBox::Lookup(handle, Qel::GetShaderHandleType()));
    second->~HandleBox();
}

TEST(HandleBox, GroupsReservedSlotsAndAFullBox)
{
    HandleBox box;
    int group = 0, object = 0;
    uint64_t g = box.Add(&group, Qel::GetDisplayObjectHandleType(), true);
    // A slot added with the group flag answers to the group type alone, even though it was added
    // with the display object type.
    EXPECT_EQ(nullptr, HandleBox::Lookup(g, Qel::GetDisplayObjectHandleType()));
    EXPECT_EQ(&group, HandleBox::Lookup(g, Qel::GetGroupObjectHandleType()));

    uint64_t reserved = box.ReserveSlot();
    EXPECT_EQ(nullptr, HandleBox::Lookup(reserved, Qel::GetDisplayObjectHandleType()));
    // A reserved slot has no type yet, and a null type must not count as a match for it.
    EXPECT_EQ(nullptr, HandleBox::Lookup(reserved, nullptr));
    EXPECT_FALSE(box.FillSlot(g, &object, Qel::GetDisplayObjectHandleType())) << "not reserved";
    EXPECT_EQ(&group, HandleBox::Lookup(g, Qel::GetGroupObjectHandleType()));
    // A forged "reserved" handle for a filled slot must not overwrite it.
    EXPECT_FALSE(box.FillSlot(g ^ 1, &object, Qel::GetDisplayObjectHandleType()));
    EXPECT_EQ(&group, HandleBox::Lookup(g, Qel::GetGroupObjectHandleType()));
    EXPECT_TRUE(box.FillSlot(reserved, &object, Qel::GetDisplayObjectHandleType()));
    EXPECT_EQ(&object, HandleBox::Lookup(reserved, Qel::GetDisplayObjectHandleType()));
    EXPECT_FALSE(box.FillSlot(reserved, &group, Qel::GetDisplayObjectHandleType())) << "filled";

    // Starts at 2 because the group and the reserved slot already take two places; after the loop
    // kSlotCount slots are in use.
    for (int i = 2; i < HandleBox::kSlotCount; ++i)
    {
        EXPECT_NE(0u, box.Add(&object, Qel::GetShaderHandleType()));
    }
    // Zero is the failure value when the box is full, and Lookup refuses it like any other bad
    // handle.
    EXPECT_EQ(0u, box.Add(&object, Qel::GetShaderHandleType()));
    EXPECT_EQ(0u, box.ReserveSlot());
}
