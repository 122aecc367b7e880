/*
 * Translates device types, axis types and connection states between integer ids and names. Three
 * constant tables hold the names, and an id is simply a position in its table. The From functions
 * check their input before building a value, which lets the name getters index the tables
 * directly. Failed type lookups return false, whereas a failed state lookup yields the
 * disconnected state.
 */
#include "Qel_InputDeviceType.hpp"

#include <cstring>
#include <string>

namespace Qel
{

namespace
{

struct DeviceTypeName
{
    const char* invariant;
    const char* display;
};

// Rows stand in the order of InputDeviceType::Id: kGamepad is 8 and finds "gamepad" at index 8.
// Inserting or moving a row without changing the enum would give types the wrong names.
const DeviceTypeName kDeviceTypes[] = {
    {"unknown", "Unknown Device"},
    {"keyboard", "Keyboard"},
    {"mouse", "Mouse"},
    {"stylus", "Stylus"},
    {"trackball", "Trackball"},
    {"touchpad", "Touchpad"},
    {"touchscreen", "Touchscreen"},
    {"joystick", "Joystick"},
    {"gamepad", "Gamepad"},
    {"directionalPad", "Directional Pad"},
    {"steeringWheel", "Steering Wheel"},
    {"flightStick", "Flight Stick"},
    {"guitar", "Guitar"},
    {"drumSet", "Drum Set"},
    {"dancePad", "Dance Pad"},
};
constexpr int kDeviceTypeCount = static_cast<int>(sizeof(kDeviceTypes) / sizeof(kDeviceTypes[0]));

// The position is the axis type's integer id, so "leftX" is 7; reordering entries changes the ids
// callers see through GetIntegerId.
const char* const kAxisTypes[] = {
    "unknown",
    "x",
    "y",
    "z",
    "rotationX",
    "rotationY",
    "rotationZ",
    "leftX",
    "leftY",
    "rightX",
    "rightY",
    "hatX",
    "hatY",
    "leftTrigger",
    "rightTrigger",
    "gas",
    "brake",
    "wheel",
    "rudder",
    "throttle",
    "verticalScroll",
    "horizontalScroll",
    "orientation",
    "hoverDistance",
    "hoverMajor",
    "hoverMinor",
    "touchSize",
    "touchMajor",
    "touchMinor",
    "pressure",
    "tilt",
    "generic1",
    "generic2",
    "generic3",
    "generic4",
    "generic5",
    "generic6",
    "generic7",
    "generic8",
    "generic9",
    "generic10",
    "generic11",
    "generic12",
    "generic13",
    "generic14",
    "generic15",
    "generic16",
    "hatSwitch",
    "whammyBar",
};
constexpr int kAxisTypeCount = static_cast<int>(sizeof(kAxisTypes) / sizeof(kAxisTypes[0]));

// Indexed by InputDeviceConnectionState::Id, so the order must match that enum.
const char* const kConnectionStates[] = {"disconnected", "connected", "connecting",
                                         "disconnecting"};

} // namespace

bool InputDeviceType::FromInteger(int id, InputDeviceType& type)
{
    if (id < 0 || id >= kDeviceTypeCount)
    {
        return false;
    }
    type = InputDeviceType(id);
    return true;
}

// Matching is exact and case-sensitive. A null name ends the loop before strcmp could read it, and
// on failure type keeps its former value.
bool InputDeviceType::FromInvariantName(const char* name, InputDeviceType& type)
{
    for (int i = kDeviceTypeCount - 1; name && i >= 0; --i)
    {
        if (std::strcmp(kDeviceTypes[i].invariant, name) == 0)
        {
            type = InputDeviceType(i);
            return true;
        }
    }
    return false;
}

bool InputDeviceType::FromDisplayName(const char* name, InputDeviceType& type)
{
    for (int i = kDeviceTypeCount - 1; name && i >= 0; --i)
    {
        if (std::strcmp(kDeviceTypes[i].display, name) == 0)
        {
            type = InputDeviceType(i);
            return true;
        }
    }
    return false;
}

const char* InputDeviceType::GetInvariantName() const
{
    // Needs no range check, because the integer constructor is private and the code that calls it
    // passes ids within the table.
    return kDeviceTypes[fId].invariant;
}

const char* InputDeviceType::GetDisplayName() const
{
    return kDeviceTypes[fId].display;
}

bool InputAxisType::FromInteger(int id, InputAxisType& type)
{
    if (id < 0 || id >= kAxisTypeCount)
    {
        return false;
    }
    type = InputAxisType(id);
    return true;
}

bool InputAxisType::FromInvariantName(const char* name, InputAxisType& type)
{
    for (int i = kAxisTypeCount - 1; name && i >= 0; --i)
    {
        if (std::strcmp(kAxisTypes[i], name) == 0)
        {
            type = InputAxisType(i);
            return true;
        }
    }
    return false;
}

const char* InputAxisType::GetInvariantName() const
{
    return kAxisTypes[fId];
}

InputDeviceConnectionState InputDeviceConnectionState::FromInteger(int id)
{
    // The enum's first and last values serve as the bounds, so 2 stays connecting while 4 or -1
    // becomes disconnected.
    return InputDeviceConnectionState(id >= kDisconnected && id <= kDisconnecting ? id
                                                                                  : kDisconnected);
}

InputDeviceConnectionState InputDeviceConnectionState::FromInvariantName(const char* name)
{
    // A null name skips the search and falls through to the disconnected default.
    for (int i = kDisconnected; name && i <= kDisconnecting; ++i)
    {
        if (std::strcmp(kConnectionStates[i], name) == 0)
        {
            return InputDeviceConnectionState(i);
        }
    }
    return InputDeviceConnectionState(kDisconnected);
}

const char* InputDeviceConnectionState::GetInvariantName() const
{
    return kConnectionStates[fId];
}

} // namespace Qel
