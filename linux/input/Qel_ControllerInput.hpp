#pragma once

#include <functional>
#include <string>

class KorvelView;

namespace Qel
{

class LinuxInputDevice;
class LinuxInputDeviceManager;

// Game controllers as input devices, whoever reports them (SDL's game
// controller API in a window, the input player's controller lines): each
// connected controller is known by its number at the source and has one
// device of the view's input device manager. Buttons become "key" events,
// sticks and triggers "axis" events, the start button a "menu" press, the
// controller's accelerometer "accelerometer" events.
class ControllerInput
{
public:
    // Key codes of controller buttons.
    enum Button
    {
        kMenu = 1,
        kButtonA,
        kButtonB,
        kButtonX,
        kButtonY,
        kLeftShoulder1,
        kLeftShoulder2,
        kRightShoulder1,
        kRightShoulder2,
        kDPadLeft,
        kDPadUp,
        kDPadRight,
        kDPadDown,
    };
    // Axis numbers.
    enum Axis
    {
        kLeftX = 1,
        kLeftY,
        kRightX,
        kRightY,
        kLeftTrigger,
        kRightTrigger,
    };

    static const char* ButtonName(int button);
    static int ButtonForName(const char* name); // -1 when unknown
    static int AxisForName(const char* name);   // -1 when unknown

    explicit ControllerInput(KorvelView& view);

    // `sendEvent` false for controllers present before the game started.
    // `vibrate` (may be empty) rumbles the controller briefly.
    void Connect(long id, const std::string& guid, const std::string& name,
                 std::function<void()> vibrate, bool sendEvent);
    void Disconnect(long id);
    // Forgets every source connection without events (the source stops).
    void DisconnectAll();
    bool IsConnected(long id) const;
    void SetButton(long id, int button, bool down);
    // Sticks -1..1 with up positive, triggers 0..1.
    void SetAxis(long id, int axis, float value);
    // An accelerometer sample in g at `time` seconds.
    void AddMotion(long id, double x, double y, double z, double time);

private:
    LinuxInputDeviceManager* Manager() const;
    LinuxInputDevice* Find(long id) const;
    void SendKey(LinuxInputDevice& device, int button, bool down);

    KorvelView& fView;
};

} // namespace Qel
