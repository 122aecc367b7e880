/*
 * Exercises input devices without hardware, through a manager whose factory makes devices with a
 * settable connection state. One test feeds axis limits and raw values to the normalising code.
 * Another follows devices from the manager through naming and numbering into a filtered
 * collection. The last pushes a device into Lua and reads its fields from a script, twice, since
 * the C++ device outlives the Lua state.
 */
#include "Qel_InputDeviceCollection.hpp"
#include "Qel_PlatformInputAxis.hpp"
#include "Qel_PlatformInputDevice.hpp"
#include "Qel_PlatformInputDeviceManager.hpp"

#include <gtest/gtest.h>

#include <lua.hpp>

namespace
{

// A device whose connection the test sets.
class Device : public Qel::PlatformInputDevice
{
public:
    using PlatformInputDevice::PlatformInputDevice;
    Qel::InputDeviceConnectionState GetConnectionState() const override { return fState; }
    // Devices start out connected, so a test has to change just the one it wants left out.
    Qel::InputDeviceConnectionState fState =
        Qel::InputDeviceConnectionState::FromInteger(Qel::InputDeviceConnectionState::kConnected);
};

class Manager : public Qel::PlatformInputDeviceManager
{
public:
    // This body runs before the base destructor, so the devices are destroyed while the object is
    // still a Manager.
    ~Manager() override { DestroyAll(); }

protected:
    // Returning a Device here is what makes the later static_cast from the manager's pointer to
    // Device valid.
    Qel::PlatformInputDevice* CreateUsing(const Qel::InputDeviceDescriptor& d) override
    {
        return new Device(d);
    }
};

} // namespace

TEST(InputDevice, Normalisation)
{
    // In ranges spanning zero, each side is scaled by its own limit: for -2..4, 2 gives 2/4 = 0.5
    // and -1 gives -1/2 = -0.5. In 0..255, 51 gives 0.2, while 300 and -5 stop at 1 and 0. An
    // empty range (1..1) or a reversed one (2..1) gives 0 rather than a division by zero or a
    // flipped sign.
    const struct
    {
        float lo, hi, v, expected;
    } kCases[] = {
        {-1, 1, 0.5f, 0.5f}, {-1, 1, -0.25f, -0.25f}, {-1, 1, 2, 1},
        {-1, 1, -3, -1},     {-2, 4, 2, 0.5f},        {-2, 4, -1, -0.5f},
        {0, 255, 51, 0.2f},  {0, 255, 300, 1},        {0, 255, -5, 0},
        {1, 1, 1, 0},        {2, 1, 1.5f, 0},         {-4, -2, -5, -1},
        {-4, -2, -1, 0},     {-4, -2, -3, 0.5f},
    };
    Qel::InputDeviceDescriptor device(Qel::InputDeviceType::Gamepad(), 1);
    for (const auto& c : kCases)
    {
        Qel::PlatformInputAxis axis(Qel::InputAxisDescriptor(device, 1));
        axis.SetMinimumValue(c.lo);
        axis.SetMaximumValue(c.hi);
        EXPECT_FLOAT_EQ(axis.GetNormalizedValueFor(c.v), c.expected)
            << c.lo << ".." << c.hi << " at " << c.v;
    }
}

TEST(InputDevice, NamesAndNumbers)
{
    Manager manager;
    Qel::InputDeviceType keyboard;
    ASSERT_TRUE(Qel::InputDeviceType::FromInvariantName("keyboard", keyboard));
    // Numbers run separately per type: the keyboard added between the two gamepads is number 1 and
    // does not push the second gamepad to 3.
    Qel::PlatformInputDevice* pad1 = manager.Add(Qel::InputDeviceType::Gamepad());
    Qel::PlatformInputDevice* keys = manager.Add(keyboard);
    Qel::PlatformInputDevice* pad2 = manager.Add(Qel::InputDeviceType::Gamepad());
    EXPECT_STREQ(pad1->GetDescriptor().GetInvariantName(), "gamepad 1");
    EXPECT_STREQ(keys->GetDescriptor().GetInvariantName(), "keyboard 1");
    EXPECT_STREQ(pad2->GetDescriptor().GetInvariantName(), "gamepad 2");
    // The upper 32 bits hold 2, the number in the device's name, and the low bits hold 8, so the
    // literal must be 64 bits wide before the shift.
    EXPECT_EQ(pad2->GetDescriptor().GetPackedId(), 8u | (2ull << 32));
    pad2->AddAxis();
    pad2->AddAxis();
    Qel::PlatformInputAxis* third = pad2->AddAxis();
    EXPECT_STREQ(third->GetDescriptor().GetInvariantName(), "gamepad 2: Axis 3");
    EXPECT_EQ(pad2->GetAxes().GetByDescriptorName("gamepad 2: Axis 3"), third);
    pad2->RemoveAllAxes();
    EXPECT_EQ(pad2->GetAxes().GetCount(), 0);

    // Only connected devices are copied, in order, once.
    static_cast<Device*>(keys)->fState = Qel::InputDeviceConnectionState::FromInvariantName("?");
    Qel::InputDeviceCollection connected;
    // The result tells whether anything was added. The second call finds both gamepads already
    // present, returns false and leaves the count at 2.
    EXPECT_TRUE(manager.GetDevices().CopyConnectedDevicesTo(connected));
    EXPECT_FALSE(manager.GetDevices().CopyConnectedDevicesTo(connected));
    ASSERT_EQ(connected.GetCount(), 2);
    EXPECT_EQ(connected.GetByIndex(0), pad1);
    EXPECT_EQ(connected.GetByIndex(1), pad2);
    EXPECT_EQ(connected.GetByIndex(2), nullptr);
    EXPECT_EQ(Qel::ReadOnlyInputDeviceCollection().GetCount(), 0);
}

// A device is one userdata per Lua state; its fields come from its queries.
TEST(InputDevice, LuaObject)
{
    Manager manager;
    Qel::PlatformInputDevice* pad = manager.Add(Qel::InputDeviceType::Gamepad());
    pad->AddAxis();
    // The second round would fail if the device held on to the userdata of the state closed in the
    // first.
    for (int round = 0; round < 2; ++round)
    {
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        pad->PushTo(L);
        lua_setglobal(L, "pad");
        pad->PushTo(L);
        lua_setglobal(L, "again");
        // The chunk leaves one string on the stack, or the error message if it fails, so index -1
        // serves both checks. Unknown keys, the empty one included, must read as nil instead of
        // raising an error, and a gamepad has no playerNumber here.
        ASSERT_EQ(luaL_dostring(L, "local axes = pad:getAxes()\n"
                                   "return tostring(pad == again) .. ' ' .. pad.descriptor .. ' ' "
                                   ".. pad.type .. ' ' .. tostring(pad.playerNumber) .. ' ' .. "
                                   "tostring(pad.isConnected) .. ' ' .. pad.connectionState .. ' ' "
                                   ".. #axes .. ' ' .. axes[1].descriptor .. ' ' .. axes[1].type "
                                   ".. ' ' .. tostring(pad.nothing) .. ' ' .. tostring(pad[''])"),
                  0)
            << lua_tostring(L, -1);
        EXPECT_STREQ(
            lua_tostring(L, -1),
            "true gamepad 1 gamepad nil true connected 1 gamepad 1: Axis 1 unknown nil nil");
        lua_close(L); // collects the userdata: the next state gets a new one
    }
}
