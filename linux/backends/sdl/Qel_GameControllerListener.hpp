#pragma once

#include <map>
#include <set>

union SDL_Event;

namespace Qel
{

class ControllerInput;

// Watches SDL's game controllers for the window: opens each controller that
// has a mapping (a joystick without one is no gamepad, logged once), hands
// its buttons, sticks, triggers and accelerometer to the view's controller
// input, and closes every controller when it stops.
class GameControllerListener
{
public:
    explicit GameControllerListener(ControllerInput& input) : fInput(input) {}
    ~GameControllerListener() { Stop(); }

    GameControllerListener(const GameControllerListener&) = delete;
    GameControllerListener& operator=(const GameControllerListener&) = delete;

    // Registers the controllers already attached, without status events.
    void Start();
    // Closes every controller; their devices read as disconnected.
    void Stop();
    // True when the event was a controller's.
    bool HandleEvent(const SDL_Event& e);

private:
    void Open(int joystickIndex, bool sendEvent);

    ControllerInput& fInput;
    bool fStarted = false;
    std::map<long, void*> fControllers; // instance id -> SDL_GameController
    std::set<long> fNotGamepads;        // joysticks already logged
};

} // namespace Qel
