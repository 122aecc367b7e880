/*
 * Translates SDL controller events into the button codes, axis values and motion samples of
 * ControllerInput. Start opens the controllers already attached and HandleEvent follows those that
 * come and go; both go through Open, which keys fControllers by SDL's instance id, the same id
 * that later events carry. Stop undoes Start, and events are ignored outside that span.
 */
#include "Qel_GameControllerListener.hpp"

#include "Qel_LinuxLog.hpp"
#include "input/Qel_ControllerInput.hpp"

#include <SDL.h>

#include <string>

namespace Qel
{

namespace
{

SDL_GameController* Pad(void* p)
{
    return static_cast<SDL_GameController*>(p);
}

// Gives -1 for a button without a counterpart here, such as the stick presses. HandleEvent passes
// on only results above 0, so a mapped code must be positive; the same holds for AxisFor.
int ButtonFor(Uint8 button)
{
    switch (button)
    {
    case SDL_CONTROLLER_BUTTON_A:
        return ControllerInput::kButtonA;
    case SDL_CONTROLLER_BUTTON_B:
        return ControllerInput::kButtonB;
    case SDL_CONTROLLER_BUTTON_X:
        return ControllerInput::kButtonX;
    case SDL_CONTROLLER_BUTTON_Y:
        return ControllerInput::kButtonY;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        return ControllerInput::kLeftShoulder1;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        return ControllerInput::kRightShoulder1;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return ControllerInput::kDPadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return ControllerInput::kDPadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return ControllerInput::kDPadRight;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return ControllerInput::kDPadDown;
    case SDL_CONTROLLER_BUTTON_START:
        return ControllerInput::kMenu;
    default:
        return -1;
    }
}

int AxisFor(Uint8 axis)
{
    switch (axis)
    {
    case SDL_CONTROLLER_AXIS_LEFTX:
        return ControllerInput::kLeftX;
    case SDL_CONTROLLER_AXIS_LEFTY:
        return ControllerInput::kLeftY;
    case SDL_CONTROLLER_AXIS_RIGHTX:
        return ControllerInput::kRightX;
    case SDL_CONTROLLER_AXIS_RIGHTY:
        return ControllerInput::kRightY;
    case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
        return ControllerInput::kLeftTrigger;
    case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
        return ControllerInput::kRightTrigger;
    default:
        return -1;
    }
}

} // namespace

void GameControllerListener::Start()
{
    if (fStarted)
    {
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) != 0)
    {
        QEL_LINUX_LOG("WARNING: game controllers are not available: %s", SDL_GetError());
        return;
    }
    // Set only after SDL has accepted the subsystems, so that Stop's SDL_QuitSubSystem pairs with
    // exactly one successful init.
    fStarted = true;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
    {
        Open(i, false);
    }
}

void GameControllerListener::Stop()
{
    if (!fStarted)
    {
        return;
    }
    // The controllers are closed while their subsystem is still up; quitting it first would leave
    // these pointers dangling.
    for (auto& entry : fControllers)
    {
        SDL_GameControllerClose(Pad(entry.second));
    }
    fControllers.clear();
    fInput.DisconnectAll();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR);
    fStarted = false;
}

void GameControllerListener::Open(int joystickIndex, bool sendEvent)
{
    // The index is a position in SDL's current device list and can shift when a device leaves. The
    // instance id stays with the device while it is attached, so it serves as the key.
    const long id = static_cast<long>(SDL_JoystickGetDeviceInstanceID(joystickIndex));
    if (fControllers.count(id))
    {
        return; // SDL also reports the controllers present at start
    }
    if (!SDL_IsGameController(joystickIndex))
    {
        // insert reports true only for an id not seen before, which keeps the log to one line per
        // joystick.
        if (fNotGamepads.insert(id).second)
        {
            const char* name = SDL_JoystickNameForIndex(joystickIndex);
            QEL_LINUX_LOG("joystick \"%s\" has no game controller mapping; it is not a gamepad",
                          name ? name : "");
        }
        return;
    }
    SDL_GameController* pad = SDL_GameControllerOpen(joystickIndex);
    if (!pad)
    {
        return;
    }
    fControllers[id] = pad;
    char guid[64] = {0};
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(joystickIndex), guid, sizeof guid);
    const char* name = SDL_GameControllerName(pad);
    std::function<void()> vibrate;
    if (SDL_GameControllerHasRumble(pad))
    {
        // Found by id when it runs: the controller may be gone by then.
        vibrate = [this, id]()
        {
            auto it = fControllers.find(id);
            if (it != fControllers.end())
            {
                // Both motors run at 0xC000 of 0xFFFF, about 75 percent, for 200 milliseconds.
                SDL_GameControllerRumble(Pad(it->second), 0xC000, 0xC000, 200);
            }
        };
    }
    if (SDL_GameControllerHasSensor(pad, SDL_SENSOR_ACCEL))
    {
        // SDL leaves sensors off until asked; without this no SDL_CONTROLLERSENSORUPDATE would
        // arrive for the pad.
        SDL_GameControllerSetSensorEnabled(pad, SDL_SENSOR_ACCEL, SDL_TRUE);
    }
    fInput.Connect(id, guid, name ? name : "", std::move(vibrate), sendEvent);
}

bool GameControllerListener::HandleEvent(const SDL_Event& e)
{
    if (!fStarted)
    {
        return false;
    }
    switch (e.type)
    {
    case SDL_CONTROLLERDEVICEADDED:
        // For an added device `which` is the device index that Open expects. In the removal,
        // button, axis and sensor events below it is the instance id.
        Open(e.cdevice.which, true);
        return true;
    case SDL_JOYDEVICEADDED:
        // A joystick with a mapping also gets a SDL_CONTROLLERDEVICEADDED event, and that one
        // opens it.
        if (!SDL_IsGameController(e.jdevice.which))
        {
            Open(e.jdevice.which, true); // logs it once
        }
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
    {
        const long id = e.cdevice.which;
        auto it = fControllers.find(id);
        // An id that was never opened is passed over, so Disconnect is called only for a
        // controller that was connected.
        if (it != fControllers.end())
        {
            SDL_GameControllerClose(Pad(it->second));
            fControllers.erase(it);
            fInput.Disconnect(id);
        }
        return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    {
        const int button = ButtonFor(e.cbutton.button);
        if (button > 0)
        {
            fInput.SetButton(e.cbutton.which, button, e.type == SDL_CONTROLLERBUTTONDOWN);
        }
        return true;
    }
    case SDL_CONTROLLERAXISMOTION:
    {
        const int axis = AxisFor(e.caxis.axis);
        if (axis > 0)
        {
            float v = static_cast<float>(e.caxis.value) / 32767.f;
            // SDL's range is not symmetric: -32768 / 32767 is just below -1 and is clamped to -1.
            // For a vertical stick axis the sign change below then makes it exactly 1.
            v = v < -1.f ? -1.f : (v > 1.f ? 1.f : v);
            // Up is positive for scripts, down for SDL.
            if (axis == ControllerInput::kLeftY || axis == ControllerInput::kRightY)
            {
                v = -v;
            }
            fInput.SetAxis(e.caxis.which, axis, v);
        }
        return true;
    }
    case SDL_CONTROLLERSENSORUPDATE:
        if (e.csensor.sensor == SDL_SENSOR_ACCEL)
        {
            // SDL gives metres per second squared and milliseconds; the input takes multiples of g
            // and seconds. A reading of 9.80665 at 1500 becomes 1.0 at 1.5.
            const double g = SDL_STANDARD_GRAVITY;
            fInput.AddMotion(e.csensor.which, e.csensor.data[0] / g, e.csensor.data[1] / g,
                             e.csensor.data[2] / g,
                             static_cast<double>(e.csensor.timestamp) / 1000.0);
        }
        return true;
    default:
        return false;
    }
}

} // namespace Qel
