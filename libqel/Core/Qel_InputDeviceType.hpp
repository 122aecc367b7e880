/*
 * Small value types that wrap an integer id for a device type, an axis type and a connection
 * state. Their integer constructors are private, so outside code obtains values through the
 * default constructors or the static functions, which keeps each id valid as an index into the
 * name tables. Equality compares the ids alone.
 */
#pragma once

namespace Qel
{

// A kind of input hardware: "keyboard", "gamepad", ... with its display name.
class InputDeviceType
{
public:
    // These values index the device name table in the source file, so a new type needs a row at
    // the same position there.
    enum Id
    {
        kUnknown = 0,
        kKeyboard,
        kMouse,
        kStylus,
        kTrackball,
        kTouchpad,
        kTouchscreen,
        kJoystick,
        kGamepad,
        kDirectionalPad,
        kSteeringWheel,
        kFlightStick,
        kGuitar,
        kDrumSet,
        kDancePad,
    };

    InputDeviceType() : fId(kUnknown) {}
    static InputDeviceType Gamepad() { return InputDeviceType(kGamepad); }
    // False when no type has the value.
    static bool FromInteger(int id, InputDeviceType& type);
    // Like FromInteger, these write type just when they return true.
    static bool FromInvariantName(const char* name, InputDeviceType& type);
    static bool FromDisplayName(const char* name, InputDeviceType& type);

    int GetIntegerId() const { return fId; }
    const char* GetInvariantName() const;
    const char* GetDisplayName() const;
    bool operator==(const InputDeviceType& other) const { return fId == other.fId; }
    bool operator!=(const InputDeviceType& other) const { return fId != other.fId; }

private:
    explicit InputDeviceType(int id) : fId(id) {}
    int fId;
};

// What an axis measures: "leftX", "rightTrigger", ...
class InputAxisType
{
public:
    // Id 0 is the "unknown" entry of the axis table.
    InputAxisType() : fId(0) {}
    static bool FromInteger(int id, InputAxisType& type);
    static bool FromInvariantName(const char* name, InputAxisType& type);

    int GetIntegerId() const { return fId; }
    const char* GetInvariantName() const;
    bool operator==(const InputAxisType& other) const { return fId == other.fId; }

private:
    explicit InputAxisType(int id) : fId(id) {}
    int fId;
};

// Where a device stands in its connection cycle; unlike the two types above, conversion into it
// cannot fail.
class InputDeviceConnectionState
{
public:
    enum Id
    {
        kDisconnected = 0,
        kConnected,
        kConnecting,
        // Upper bound of the range check and the name search, so it has to remain the last value.
        kDisconnecting,
    };

    InputDeviceConnectionState() : fId(kDisconnected) {}
    // "disconnected" for any value or name outside the four.
    static InputDeviceConnectionState FromInteger(int id);
    static InputDeviceConnectionState FromInvariantName(const char* name);

    int GetIntegerId() const { return fId; }
    const char* GetInvariantName() const;
    // The two transitional states count as not connected.
    bool IsConnected() const { return fId == kConnected; }
    bool operator==(const InputDeviceConnectionState& other) const { return fId == other.fId; }

private:
    explicit InputDeviceConnectionState(int id) : fId(id) {}
    int fId;
};

} // namespace Qel
